"""The history's rows of `make bench`: storing an entry with a 1 MiB body on the writer thread,
opening the history window on 10,000 entries, filtering them as one types, and comparing two
1 MiB bodies. The targets are the user's waits, so they are absolute; each figure is the median
of separate runs (the slowest keystroke of each run for the filter)."""
import os
import subprocess

ENTRIES = 10_000


def report(tool, *args, cwd):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    out = subprocess.run([tool, *args], check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                         text=True, env=env, cwd=cwd).stdout
    return {k: float(v) for k, v in (word.split("=", 1) for word in out.split() if "=" in word)}


def run(bench):
    tool = bench.tool("bench", "bench_history")
    if not os.path.exists(tool):
        return
    # The upper middle value of an even count: a measured run, never the mean of two.
    median = lambda values: sorted(values)[len(values) // 2]
    listed = os.path.join(bench.dir, "history-10000")
    subprocess.run([tool, "fill", listed, str(ENTRIES)], check=True)
    added = report(tool, "add", os.path.join(bench.dir, "history-add"), cwd=bench.dir)
    bench.table.add("history: store an entry with a 1 MiB body (writer thread)", f"{added['add_ms']:.1f} ms",
                    f"window thread's part {added['make_entry_ms']:.1f} ms", f"{added['add_ms']:.1f} ms",
                    "<= 20 ms", added["add_ms"] <= 20)
    opened = median([report(tool, "open", listed, cwd=bench.dir)["open_ms"] for _ in range(bench.runs)])
    bench.table.add(f"history: open the window on {ENTRIES:,} entries", f"{opened:.0f} ms", "-",
                    f"{opened:.0f} ms", "<= 200 ms", opened <= 200)
    typed = median([report(tool, "filter", listed, cwd=bench.dir)["keystroke_ms_max"] for _ in range(bench.runs)])
    bench.table.add(f"history: filter {ENTRIES:,} entries, slowest keystroke", f"{typed:.0f} ms", "-",
                    f"{typed:.0f} ms", "<= 50 ms", typed <= 50)
    compared = median([report(tool, "compare", cwd=bench.dir)["compare_ms"] for _ in range(bench.runs)])
    bench.table.add("history: compare two 1 MiB bodies, to the window shown", f"{compared:.0f} ms", "-",
                    f"{compared:.0f} ms", "<= 300 ms", compared <= 300)
