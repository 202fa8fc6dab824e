"""Compressed bodies: a 64 MiB UTF-8 page fetched gzip-, br- and zstd-compressed, next to curl
--compressed, which only unpacks it, while wendrop-cli also reads it as UTF-8 into the local code
page. Both unpack (and convert) as the body arrives."""
import gzip
import os
import subprocess

MiB = 1024 * 1024

# How each coding's file is made: the levels servers use for pages made on the fly (brotli's own
# default, 11, takes minutes for 64 MiB).
CODINGS = (
    ("gzip", lambda page, out: open(out, "wb").write(gzip.compress(open(page, "rb").read(), 6))),
    ("br", lambda page, out: subprocess.run(["brotli", "-q", "5", "-f", "-o", out, page], check=True)),
    ("zstd", lambda page, out: subprocess.run(["zstd", "-q", "-3", "-f", "-o", out, page], check=True)),
)

TIME_TARGET = 1.3
# Peak memory: the page as it came, unpacked, and as local text, each held once.
RSS_FACTOR = 3.0


def run_rows(bench, medians, peak_rss_mib):
    page = bench.data("utf8-page", bench.size(64 * MiB))
    page_mib = os.path.getsize(page) / MiB
    cli = bench.tool("cli", "wendrop-cli")
    for coding, make in CODINGS:
        wire = os.path.join(bench.dir, f"page.{coding}")
        make(page, wire)
        with bench.serve(wire, "text/html; charset=utf-8", coding) as url:
            ours = f"{cli} -o /dev/null {url}"
            anchor = f"curl -s --compressed -o /dev/null {url}"
            t_ours, t_anchor = medians([ours, anchor], bench.runs, bench.warmup)
            rss = peak_rss_mib(ours)
            rss_anchor = peak_rss_mib(anchor)
        name = f"fetch {page_mib:.0f} MiB UTF-8 page, {coding} ({os.path.getsize(wire) / MiB:.0f} MiB on the wire)"
        ratio = t_ours / t_anchor
        bench.table.add(f"{name}: wall time", f"{t_ours * 1000:.0f} ms", f"curl {t_anchor * 1000:.0f} ms",
                        f"{ratio:.2f}x curl", f"<= {TIME_TARGET:.2f}x", ratio <= TIME_TARGET)
        limit = RSS_FACTOR * page_mib + 40
        bench.table.add(f"{name}: peak RSS", f"{rss:.0f} MiB", f"curl {rss_anchor:.0f} MiB",
                        f"{rss / page_mib:.2f}x page", f"<= {limit:.0f} MiB", rss <= limit)
