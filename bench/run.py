#!/usr/bin/env python3
"""Wendrop's benchmarks. Each row times Wendrop and the tool a user would pick instead, side by
side in the same run, and prints the ratio against the target. Machines are shared and noisy, so
only ratios count, never absolute times.

    bench/run.py BUILD_DIR [--quick] [--only progress]
"""
import argparse
import contextlib
import json
import os
import shutil
import subprocess
import sys
import tempfile

import window
import har
import limits
import history

import compressed

MiB = 1024 * 1024


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, **kw)


def medians(commands, runs, warmup):
    """Median wall time of each shell command, measured by hyperfine in one interleaved session."""
    with tempfile.NamedTemporaryFile(suffix=".json") as report:
        run(["hyperfine", "--style", "none", "--warmup", str(warmup), "--runs", str(runs),
             "--export-json", report.name] + commands, stdout=subprocess.DEVNULL)
        results = json.load(open(report.name))["results"]
    return [r["median"] for r in results]


def peak_rss_mib(command):
    """Peak resident memory of one run of a shell command, from /usr/bin/time."""
    out = subprocess.run(["/usr/bin/time", "-f", "%M", "sh", "-c", command + " >/dev/null"],
                         check=True, stderr=subprocess.PIPE, text=True).stderr
    return int(out.strip().splitlines()[-1]) / 1024


class Table:
    def __init__(self):
        self.rows = []

    def add(self, measure, ours, anchor, ratio, target, met):
        self.rows.append((measure, ours, anchor, ratio, target, "yes" if met else "NO"))
        print(f"  {measure}: {ratio} (target {target}) {'met' if met else 'NOT MET'}", flush=True)

    def show(self):
        head = ("measure", "wendrop", "anchor", "ratio", "target", "met")
        widths = [max(len(str(r[i])) for r in self.rows + [head]) for i in range(len(head))]
        line = lambda r: "| " + " | ".join(str(c).ljust(w) for c, w in zip(r, widths)) + " |"
        print()
        print(line(head))
        print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
        for r in self.rows:
            print(line(r))
        unmet = [r[0] for r in self.rows if r[5] != "yes"]
        print("\nall targets met" if not unmet else "\ntargets not met: " + ", ".join(unmet))


class Bench:
    def __init__(self, build, quick):
        self.build = os.path.abspath(build)
        self.quick = quick
        self.runs = 3 if quick else 10
        self.warmup = 1 if quick else 2
        self.dir = tempfile.mkdtemp(prefix="wendrop-bench.")
        self.table = Table()

    def tool(self, *parts):
        return os.path.join(self.build, *parts)

    def data(self, kind, size):
        path = os.path.join(self.dir, f"{kind}-{size}")
        if not os.path.exists(path):
            run([self.tool("bench", "make_bench_data"), kind, str(size), path])
        return path

    def size(self, full):
        return full // 4 if self.quick else full

    @contextlib.contextmanager
    def serve(self, body, content_type, encoding=None):
        """The URL of a loopback server that answers every request with the file `body`, labelled
        with `encoding` as its Content-Encoding when given."""
        command = [self.tool("bench", "bench_server"), body, content_type] + ([encoding] if encoding else [])
        server = subprocess.Popen(command, stdout=subprocess.PIPE, text=True)
        try:
            yield f"http://127.0.0.1:{server.stdout.readline().strip()}/page"
        finally:
            server.kill()
            server.wait()

    def fetch(self, name, kind, content_type, decode, time_target, rss_factor):
        body = self.data(kind, self.size(64 * MiB))
        with self.serve(body, content_type) as url:
            out = os.path.join(self.dir, "fetched")
            cli = self.tool("cli", "wendrop-cli")
            self.fetch_against_curl(name, f"{cli} {'' if decode else '--no-decode '}-o {out} {url}",
                                    f"curl -s -o {out} {url}", os.path.getsize(body) / MiB, "body",
                                    time_target, rss_factor)

    def fetch_against_curl(self, name, ours, anchor, body_mib, body_word, time_target, rss_factor):
        """A wall-time row and a peak-memory row for a fetch by wendrop-cli next to the same by curl;
        the memory target is `rss_factor` times the body, plus what the program holds without one."""
        t_ours, t_anchor = medians([ours, anchor], self.runs, self.warmup)
        rss = peak_rss_mib(ours)
        rss_anchor = peak_rss_mib(anchor)
        ratio = t_ours / t_anchor
        self.table.add(f"{name}: wall time", f"{t_ours * 1000:.0f} ms", f"curl {t_anchor * 1000:.0f} ms",
                       f"{ratio:.2f}x curl", f"<= {time_target:.2f}x", ratio <= time_target)
        limit = rss_factor * body_mib + 40
        self.table.add(f"{name}: peak RSS", f"{rss:.0f} MiB", f"curl {rss_anchor:.0f} MiB",
                       f"{rss / body_mib:.2f}x {body_word}", f"<= {limit:.0f} MiB", rss <= limit)

    def cli_memory(self):
        """wendrop-cli's peak memory in each output mode for a large UTF-8 page decoded to the local
        code page: the output is streamed, so no mode may hold a second copy of the body."""
        size = self.size(256 * MiB)
        body = self.data("utf8-page", size)
        body_mib = os.path.getsize(body) / MiB
        cli = self.tool("cli", "wendrop-cli")
        out = os.path.join(self.dir, "fetched")
        with self.serve(body, "text/html; charset=utf-8") as url:
            for mode, args, factor in (("to standard output", "", 2.0), ("with -o", f"-o {out}", 2.0),
                                       ("with --json", "--json", 2.6)):
                rss = peak_rss_mib(f"{cli} {args} {url}")
                limit = factor * body_mib + 40
                self.table.add(f"wendrop-cli {size // MiB} MiB UTF-8 Chinese {mode}: peak RSS", f"{rss:.0f} MiB",
                               "-", f"{rss / body_mib:.2f}x body", f"<= {limit:.0f} MiB", rss <= limit)

    def progress_cost(self):
        """What showing the progress costs a large fetch: the fetch with its progress reported and
        drawn by wendrop-cli's meter, against the same fetch with neither. The transfer loop only
        stores counts for the meter to read, so the two should not differ. The difference looked
        for is far smaller than the spread of single fetches on a shared machine, so the two run
        in one process (bench_progress), in turns, many times, and the ratio is the median of the
        turns' ratios: a load that comes and goes weighs on both sides of a turn alike."""
        size = self.size(256 * MiB)
        with self.serve(self.data("ascii-page", size), "text/html") as url:
            out = subprocess.run([self.tool("bench", "bench_progress"), url, str(self.runs * 10)], check=True,
                                 stdout=subprocess.PIPE, text=True).stdout
        figures = {key: float(value) for key, value in (line.split("=", 1) for line in out.split())}
        ratio = figures["ratio"]
        self.table.add(f"fetch {size // MiB} MiB with the progress meter shown: wall time",
                       f"{figures['shown_ms']:.0f} ms", f"without {figures['silent_ms']:.0f} ms",
                       f"{ratio:.3f}x (±{figures['ratio_error']:.3f})", "<= 1.020x", ratio <= 1.02)

    def cli_json_time(self):
        """--json writes the body twice (as text and as base64) while curl only receives it."""
        size = self.size(64 * MiB)
        with self.serve(self.data("ascii-page", size), "text/html") as url:
            ours = f"{self.tool('cli', 'wendrop-cli')} --json {url}"
            anchor = f"curl -s -o /dev/null {url}"
            t_ours, t_anchor = medians([ours, anchor], self.runs, self.warmup)
        ratio = t_ours / t_anchor
        self.table.add(f"wendrop-cli --json, {size // MiB} MiB page: wall time", f"{t_ours * 1000:.0f} ms",
                       f"curl {t_anchor * 1000:.0f} ms", f"{ratio:.2f}x curl", "<= 2.00x", ratio <= 2.0)

    def convert(self, name, op, ours_input, anchor_cmd, target, size):
        out = os.path.join(self.dir, "converted")
        ours = f"{self.tool('bench', 'bench_convert')} {op} {ours_input} {out}"
        t_ours, t_anchor = medians([ours, anchor_cmd], self.runs, self.warmup)
        # The conversion's own throughput, without process start and file input and output: the
        # best of three runs, as one run alone is at the mercy of the machine's other work.
        speed = max(float(subprocess.run(ours, shell=True, check=True, stderr=subprocess.PIPE, text=True)
                          .stderr.split(": ")[1].split()[0]) for _ in range(3))
        ratio = t_anchor / t_ours
        mb = os.path.getsize(ours_input) / 1e6
        self.table.add(name, f"{t_ours * 1000:.0f} ms ({mb / t_ours:.0f} MB/s; in-process {speed:.0f} MB/s)",
                       f"{anchor_cmd.split()[0]} {t_anchor * 1000:.0f} ms", f"{ratio:.1f}x faster",
                       f">= {target:.1f}x", ratio >= target)

    def all(self):
        print(f"Wendrop benchmarks, data in {self.dir}", flush=True)
        if self.quick:
            print("quick run: a quarter of the data and fewer runs; the targets are set for the full run,"
                  " where fixed start-up costs weigh less", flush=True)
        mib = self.size(64 * MiB) // MiB
        self.fetch(f"fetch {mib} MiB, decoding off", "ascii-page", "text/html", False, 1.10, 1.6)
        self.fetch(f"fetch {mib} MiB UTF-8 Chinese, decoding on", "utf8-page", "text/html; charset=utf-8", True,
                   1.3, 2.6)
        self.cli_memory()
        self.progress_cost()
        self.cli_json_time()
        compressed.run_rows(self)
        n = self.size(64 * MiB)
        out = os.path.join(self.dir, "anchor-out")
        utf8 = self.data("utf8-simplified", n)
        self.convert(f"DecodeText UTF-8 -> local, {n // MiB} MiB", "utf8-to-local", utf8,
                     f"iconv -f UTF-8 -t GB18030 {utf8} > {out}", 2.0, n)
        traditional = self.data("local-traditional", n)
        self.convert(f"GBKToBIG5, {n // MiB} MiB", "local-to-big5", traditional,
                     f"uconv -f gb18030 -t windows-950-2000 --callback substitute -o {out} {traditional}", 1.0, n)
        m = self.size(16 * MiB)
        config = os.path.join(self.dir, "s2t-characters.json")
        dictionary = "/usr/share/opencc/STCharacters.ocd2"
        with open(config, "w") as f:
            json.dump({"name": "Simplified to Traditional, characters only",
                       "segmentation": {"type": "mmseg", "dict": {"type": "ocd2", "file": dictionary}},
                       "conversion_chain": [{"dict": {"type": "ocd2", "file": dictionary}}]}, f)
        self.convert(f"ChsToCht, {m // MiB} MiB", "chs-to-cht", self.data("local-simplified", m),
                     f"opencc -c {config} -i {self.data('utf8-simplified', m)} -o {out}", 20.0, m)
        raw = self.data("bytes", n)
        python = sys.executable or "python3"
        self.convert(f"UrlEncode, {n // MiB} MiB", "url-encode", raw,
                     f"{python} -c \"import sys,urllib.parse;open(sys.argv[2],'w').write("
                     f"urllib.parse.quote_from_bytes(open(sys.argv[1],'rb').read(),safe=''))\" {raw} {out}", 10.0, n)
        encoded = os.path.join(self.dir, "encoded")
        run([self.tool("bench", "bench_convert"), "url-encode", raw, encoded], stderr=subprocess.DEVNULL)
        self.convert(f"UrlDecode, {n // MiB} MiB encoded", "url-decode", encoded,
                     f"{python} -c \"import sys,urllib.parse;open(sys.argv[2],'wb').write("
                     f"urllib.parse.unquote_to_bytes(open(sys.argv[1],'rb').read()))\" {encoded} {out}", 10.0, n)
        self.header_list(100_000)
        limits.limits(self)
        har.run(self, medians, peak_rss_mib)
        view = self.tool("bench", "bench_view")
        if os.path.exists(view):
            self.view(view)
            window.large_body_rows(self, view)
        history.run(self)
        self.table.show()

    def header_list(self, keys):
        """The header editor's start with a CustomHead.ini of many unique keys, against reading the
        file. The target is the user's wait, so it is absolute; the anchor shows what is I/O."""
        ini = self.data("custom-head", keys)
        ours = f"{self.tool('bench', 'bench_header_list')} {ini} >/dev/null"
        anchor = f"cat {ini} >/dev/null"
        t_ours, t_anchor = medians([ours, anchor], self.runs, self.warmup)
        self.table.add(f"load a CustomHead.ini of {keys:,} keys", f"{t_ours * 1000:.0f} ms",
                       f"cat {t_anchor * 1000:.0f} ms", f"{t_ours / t_anchor:.1f}x cat", "<= 0.5 s",
                       t_ours <= 0.5)

    def view(self, view):
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        report = lambda *args: dict(line.split("=", 1) for line in subprocess.run(
            [view, *args], check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, env=env,
            cwd=self.dir).stdout.split() if "=" in line)
        size = self.size(32 * MiB)
        shown = report("show", self.data("utf8-page", size))
        show, wait = float(shown["show_ms"]), float(shown["longest_input_wait_ms"])
        self.table.add(f"show a {size // MiB} MiB body in the view", f"{show:.0f} ms", "-", f"{show / 1000:.2f} s",
                       "<= 1.5 s", show <= 1500)
        self.table.add("longest input wait while the view finishes", f"{wait:.0f} ms", "-", f"{wait:.0f} ms",
                       "<= 200 ms", wait <= 200)
        os.environ["QT_QPA_PLATFORM"] = "offscreen"
        (start,) = medians([f"cd {self.dir} && {view} start 2>/dev/null"], self.runs, self.warmup)
        self.table.add("start the window to its first frame", f"{start * 1000:.0f} ms", "-", f"{start:.2f} s",
                       "<= 0.5 s", start <= 0.5)
        rss = float(report("idle")["idle_rss_mib"])
        self.table.add("idle window RSS", f"{rss:.0f} MiB", "-", f"{rss * MiB / 1e6:.0f} MB", "<= 90 MB",
                       rss * MiB <= 90e6)
        self.submit_and_stop(report, size)

    def submit_and_stop(self, report, size):
        """The window's submission from the click on 提交 to the body painted, for a page from a
        loopback server, next to curl fetching the same page; and 停止 to the controls enabled again
        while a server stays silent. Medians of separate runs, each a fresh window."""
        # The upper middle value of an even count: a measured run, never the mean of two.
        median = lambda values: sorted(values)[len(values) // 2]
        with self.serve(self.data("utf8-page", size), "text/html; charset=utf-8") as url:
            submit = median([float(report("submit", url)["submit_ms"]) for _ in range(self.runs)])
            (curl,) = medians([f"curl -s -o /dev/null {url}"], self.runs, self.warmup)
        self.table.add(f"submit to body shown, {size // MiB} MiB UTF-8 page", f"{submit:.0f} ms",
                       f"curl {curl * 1000:.0f} ms", f"{submit / 1000:.2f} s", "<= 1.5 s", submit <= 1500)
        stop = median([float(report("stop")["stop_ms"]) for _ in range(self.runs)])
        self.table.add("stop to controls enabled, silent server", f"{stop:.0f} ms", "-", f"{stop:.0f} ms",
                       "<= 100 ms", stop <= 100)

    def close(self):
        shutil.rmtree(self.dir, ignore_errors=True)


# Rows that can be run on their own (--only).
ROWS = {"progress": Bench.progress_cost}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build")
    parser.add_argument("--quick", action="store_true", help="smaller data and fewer runs (under a minute)")
    parser.add_argument("--only", choices=sorted(ROWS), help="run only these rows")
    args = parser.parse_args()
    bench = Bench(args.build, args.quick)
    try:
        if args.only:
            ROWS[args.only](bench)
            bench.table.show()
        else:
            bench.all()
    finally:
        bench.close()


if __name__ == "__main__":
    main()
