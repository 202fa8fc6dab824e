"""The limits that must bite, as make bench measures them: a stop (SIGINT, as the window's 停止
stops a submission) and -m while a loopback server sends as fast as it can, and a stop during a
name lookup that takes 8 s. Each row is one wendrop-cli run after another, timed from the moment
the stop is due to the moment the program has ended."""
import os
import signal
import subprocess
import tempfile
import threading
import time

MiB = 1024 * 1024
# A stop comes once this much has streamed, so that data moves at full speed by then.
STREAMED_BEFORE_STOP = 64 * MiB
# A stop has at most this long; -m 0.5 may overrun its half second by a tenth.
STOP_TARGET_MS = 100
MAX_TIME = 0.5
MAX_TIME_TARGET_S = 0.6
LOOKUP_MS = 8000


class StreamServer:
    """bench_stream_server, which answers every request with an endless body sent without a pause;
    its reports say how much each connection has sent and when it opened and closed."""

    def __init__(self, bench):
        self.process = subprocess.Popen([bench.tool("bench", "bench_stream_server")], stdout=subprocess.PIPE,
                                        text=True)
        self.port = int(self.process.stdout.readline())
        self.lock = threading.Lock()
        self.reset()
        threading.Thread(target=self._read_reports, daemon=True).start()

    def url(self, host="127.0.0.1"):
        return f"http://{host}:{self.port}/stream"

    def reset(self):
        with self.lock:
            self.sent, self.started_at, self.ended_at = 0, None, None

    def _read_reports(self):
        for line in self.process.stdout:
            word, *values = line.split()
            with self.lock:
                if word == "open":
                    self.started_at = float(values[0])
                elif word == "sent":
                    self.sent = int(values[0])
                elif word == "closed":
                    self.ended_at, self.sent = float(values[0]), int(values[1])

    def close(self):
        self.process.kill()
        self.process.wait()


def wait_until(condition, limit=30.0):
    deadline = time.monotonic() + limit
    while not condition():
        if time.monotonic() > deadline:
            raise RuntimeError("the program never got as far as the stop")
        time.sleep(0.002)


def stopped_run(command, env, ready):
    """Starts `command`, sends SIGINT once `ready()` holds, and returns the milliseconds from the
    signal to the program's end and its peak resident memory in MiB."""
    process = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_until(ready)
    signalled = time.monotonic()
    process.send_signal(signal.SIGINT)
    _, _, usage = os.wait4(process.pid, 0)
    return (time.monotonic() - signalled) * 1000, usage.ru_maxrss / 1024, signalled


def median(values):
    return sorted(values)[len(values) // 2]


def stop_during_stream(bench, cli, server):
    ends, exits, peaks = [], [], []
    for _ in range(bench.runs):
        server.reset()
        took, peak, signalled = stopped_run([cli, "-o", "/dev/null", server.url()], None,
                                            lambda: server.sent >= STREAMED_BEFORE_STOP)
        wait_until(lambda: server.ended_at is not None)
        ends.append((server.ended_at - signalled) * 1000)
        exits.append(took)
        peaks.append(peak)
    end, exit_, peak = median(ends), median(exits), median(peaks)
    bench.table.add("stop (SIGINT) during a full-speed stream: to the program's end",
                    f"{exit_:.0f} ms (connection closed after {end:.0f} ms; peak RSS {peak:.0f} MiB)", "-",
                    f"{exit_:.0f} ms", f"<= {STOP_TARGET_MS} ms", exit_ <= STOP_TARGET_MS)


def max_time_during_stream(bench, cli, server):
    """The whole run against the limit, and, as the server saw it, how long the body streamed: the
    part of the run that the limit rules, without the program's start."""
    walls, streamed, anchors = [], [], []
    for _ in range(bench.runs):
        for command, times in (([cli, "-m", str(MAX_TIME), "-o", "/dev/null", server.url()], walls),
                               (["curl", "-s", "-m", str(MAX_TIME), "-o", "/dev/null", server.url()], anchors)):
            server.reset()
            started = time.monotonic()
            subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            times.append(time.monotonic() - started)
            wait_until(lambda: server.ended_at is not None)
            if times is walls:
                streamed.append(server.ended_at - server.started_at)
    wall, anchor, stream = median(walls), median(anchors), median(streamed)
    bench.table.add(f"-m {MAX_TIME} during a full-speed stream: wall time",
                    f"{wall * 1000:.0f} ms (body streamed for {stream * 1000:.0f} ms)",
                    f"curl {anchor * 1000:.0f} ms", f"{wall:.2f} s", f"<= {MAX_TIME_TARGET_S} s",
                    wall <= MAX_TIME_TARGET_S)


def stop_during_slow_lookup(bench, cli, server):
    resolver = bench.tool("tests", "libwendrop_slow_resolver.so")
    if not os.path.exists(resolver):
        print("  stop during a slow name lookup: skipped, the build has no tests", flush=True)
        return
    with tempfile.TemporaryDirectory(prefix="wendrop-lookup.") as scratch:
        started = os.path.join(scratch, "started")
        env = dict(os.environ, LD_PRELOAD=resolver, WENDROP_SLOW_RESOLVER_MS=str(LOOKUP_MS),
                   WENDROP_SLOW_RESOLVER_STARTED=started)
        times = []
        for _ in range(bench.runs):
            if os.path.exists(started):
                os.remove(started)
            took, _, _ = stopped_run([cli, "-o", "/dev/null", server.url("slow.test")], env,
                                     lambda: os.path.exists(started))
            times.append(took)
    took = median(times)
    bench.table.add(f"stop (SIGINT) during a {LOOKUP_MS // 1000} s name lookup: to the program's end",
                    f"{took:.0f} ms", "-", f"{took:.0f} ms", f"<= {STOP_TARGET_MS} ms", took <= STOP_TARGET_MS)


def limits(bench):
    """Adds the rows of the limits to `bench`'s table (bench/run.py's Bench)."""
    cli = bench.tool("cli", "wendrop-cli")
    server = StreamServer(bench)
    try:
        stop_during_stream(bench, cli, server)
        max_time_during_stream(bench, cli, server)
        stop_during_slow_lookup(bench, cli, server)
    finally:
        server.close()
