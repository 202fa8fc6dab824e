"""The window with a large body, used as a user would: how long input waits after the first Find,
Ctrl+End, dragging the scroll bar to the end and a resize with 自动换行 ticked, how long the body
takes to show once the result reaches the window, the hex view scrolled to the end, and memory
across repeated submissions. Each measure is the median of separate runs, each a fresh window
(bench_view jump / hex / repeat)."""
import os
import subprocess

MiB = 1024 * 1024
# Each user action, as bench_view jump names it, and the words of its row.
JUMPS = (("find", "the first Find"), ("end", "Ctrl+End"), ("drag", "dragging the scroll bar to the end"),
         ("resize", "a resize"))
WAIT_TARGET_MS = 200
SHOWN_TARGET_MS = 500
RSS_FACTOR = 1.1
SUBMISSIONS = 6


def _report(bench, view, *args):
    """The name=value lines bench_view prints; a run whose action went wrong (status 1) fails."""
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    out = subprocess.run([view, *args], check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         text=True, env=env, cwd=bench.dir).stdout
    return dict(line.split("=", 1) for line in out.split() if "=" in line)


def _median(values):
    """The upper middle value of an even count: a measured run, never the mean of two."""
    return sorted(values)[len(values) // 2]


def _runs(bench):
    return 3 if bench.quick else 5


def large_body_rows(bench, view):
    size = bench.size(32 * MiB)
    page = bench.data("utf8-page", size)
    shown = []
    for action, words in JUMPS:
        reports = [_report(bench, view, "jump", page, action) for _ in range(_runs(bench))]
        shown += [float(r["shown_ms"]) for r in reports]
        wait = _median([float(r["jump_input_wait_ms"]) for r in reports])
        bench.table.add(f"{size // MiB} MiB body, 自动换行 ticked: longest input wait after {words}",
                        f"{wait:.0f} ms", "-", f"{wait:.0f} ms", f"<= {WAIT_TARGET_MS} ms", wait <= WAIT_TARGET_MS)
    show = _median(shown)
    bench.table.add(f"{size // MiB} MiB body shown from the result reaching the window", f"{show:.0f} ms", "-",
                    f"{show / 1000:.2f} s", f"<= {SHOWN_TARGET_MS / 1000:.1f} s", show <= SHOWN_TARGET_MS)
    raw = bench.data("bytes", size)
    hex_wait = _median([float(_report(bench, view, "hex", raw)["hex_input_wait_ms"]) for _ in range(_runs(bench))])
    bench.table.add(f"hex view of {size // MiB} MiB scrolled to the end: longest input wait", f"{hex_wait:.0f} ms",
                    "-", f"{hex_wait:.0f} ms", f"<= {WAIT_TARGET_MS} ms", hex_wait <= WAIT_TARGET_MS)
    _memory_row(bench, view)


def _memory_row(bench, view):
    """Resident memory after six submissions of a large page against after two: each body replaces
    the last one, so nothing may pile up."""
    size = bench.size(20 * MiB)
    with bench.serve(bench.data("utf8-page", size), "text/html; charset=utf-8") as url:
        rss = _report(bench, view, "repeat", url, str(SUBMISSIONS))
    second, last = float(rss["rss_mib_after_2"]), float(rss[f"rss_mib_after_{SUBMISSIONS}"])
    ratio = last / second
    bench.table.add(f"RSS after {SUBMISSIONS} submissions of a {size // MiB} MiB page", f"{last:.0f} MiB",
                    f"after 2: {second:.0f} MiB", f"{ratio:.2f}x", f"<= {RSS_FACTOR:.1f}x", ratio <= RSS_FACTOR)
