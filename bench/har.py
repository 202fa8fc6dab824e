"""make bench's HAR row: importing a HAR file of 100 MiB, the size a long browser session with large
pages exports, as the window's 打开 HAR... reads it (the whole file checked, its entries listed, the
request of the one picked read), against python's json module loading the same file. The target is
the user's wait, so it is absolute; peak memory is reported beside the file's size."""
import json
import os
import random
import subprocess
import sys

MiB = 1024 * 1024
# A page of about 48 KiB: HTML text with Chinese, as browsers keep it in content.text.
PAGE = ("<div class=\"item\"><a href=\"/p?id=%d\">商品 %d 中文说明</a><span>价格 ¥%d</span></div>\n" * 600)


def entry(i, rng):
    headers = [{"name": n, "value": v} for n, v in (
        (":authority", "www.example.com"), (":method", "GET"), (":path", f"/p?id={i}"), (":scheme", "https"),
        ("accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8"),
        ("accept-encoding", "gzip, deflate, br"), ("accept-language", "zh-CN,zh;q=0.9,en;q=0.8"),
        ("cache-control", "no-cache"), ("cookie", f"sid={rng.getrandbits(64):x}; theme=dark"),
        ("referer", "https://www.example.com/"), ("sec-fetch-dest", "document"), ("sec-fetch-mode", "navigate"),
        ("upgrade-insecure-requests", "1"),
        ("user-agent", "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                       "Chrome/124.0.0.0 Safari/537.36"))]
    text = PAGE % tuple(v for k in range(600) for v in (k, k, i + k))
    return {"startedDateTime": "2026-03-01T10:20:30.456Z", "time": 12.5,
            "request": {"method": "GET", "url": f"https://www.example.com/p?id={i}", "httpVersion": "http/2.0",
                        "headers": headers, "queryString": [{"name": "id", "value": str(i)}],
                        "cookies": [{"name": "sid", "value": "x"}], "headersSize": -1, "bodySize": 0},
            "response": {"status": 200, "statusText": "", "httpVersion": "http/2.0",
                         "headers": [{"name": "content-type", "value": "text/html; charset=utf-8"}], "cookies": [],
                         "content": {"size": len(text), "mimeType": "text/html", "text": text},
                         "redirectURL": "", "headersSize": -1, "bodySize": -1},
            "cache": {}, "timings": {"send": 0.1, "wait": 10.0, "receive": 1.2}}


def make_har(path, size):
    """A HAR file of at least `size` bytes, written entry by entry; the number of its entries."""
    rng = random.Random(1)
    count = 0
    with open(path, "w", encoding="utf-8") as out:
        out.write('{"log": {"version": "1.2", "creator": {"name": "bench", "version": "1"}, "entries": [\n')
        while out.tell() < size:
            out.write((",\n" if count else "") + json.dumps(entry(count, rng), ensure_ascii=False))
            count += 1
        out.write("\n]}}\n")
    return count


def run(bench, medians, peak_rss_mib):
    path = os.path.join(bench.dir, "session.har")
    entries = make_har(path, bench.size(100 * MiB))
    file_mib = os.path.getsize(path) / MiB
    ours = f"{bench.tool('bench', 'bench_har')} {path}"
    python = sys.executable or "python3"
    anchor = f"{python} -c \"import json,sys;json.load(open(sys.argv[1],encoding='utf-8'))\" {path}"
    t_ours, t_anchor = medians([ours, anchor], bench.runs, bench.warmup)
    rss = peak_rss_mib(ours)
    subprocess.run(ours, shell=True, check=True, stdout=subprocess.DEVNULL)
    bench.table.add(f"import a {file_mib:.0f} MiB HAR ({entries:,} entries)", f"{t_ours * 1000:.0f} ms",
                    f"python json {t_anchor * 1000:.0f} ms", f"{t_ours:.2f} s", "<= 2 s", t_ours <= 2.0)
    bench.table.add(f"import a {file_mib:.0f} MiB HAR: peak RSS", f"{rss:.0f} MiB", "-",
                    f"{rss / file_mib:.2f}x file", "reported", True)
