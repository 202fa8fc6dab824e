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


def run_rows(bench):
    page = bench.data("utf8-page", bench.size(64 * MiB))
    page_mib = os.path.getsize(page) / MiB
    cli = bench.tool("cli", "wendrop-cli")
    for coding, make in CODINGS:
        wire = os.path.join(bench.dir, f"page.{coding}")
        make(page, wire)
        name = f"fetch {page_mib:.0f} MiB UTF-8 page, {coding} ({os.path.getsize(wire) / MiB:.0f} MiB on the wire)"
        with bench.serve(wire, "text/html; charset=utf-8", coding) as url:
            bench.fetch_against_curl(name, f"{cli} -o /dev/null {url}",
                                     f"curl -s --compressed -o /dev/null {url}", page_mib, "page",
                                     TIME_TARGET, RSS_FACTOR)
