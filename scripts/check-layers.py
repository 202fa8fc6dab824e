#!/usr/bin/env python3
"""Fails when a source file includes a layer above its own, or when code below the window includes Qt.

The layers, lowest first: text <- engine <- core <- ui, cli. A file may include its own layer and
the ones below it; ui and cli stand side by side and never include each other. Tests, fuzz targets
and benchmarks may include anything. Usage: check-layers.py [ROOT] (default: the repository).
"""
import pathlib
import re
import subprocess
import sys

RANK = {"text": 0, "engine": 1, "core": 2, "ui": 3, "cli": 3}
QUOTED = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
ANGLED = re.compile(r"^\s*#\s*include\s*<([^>]+)>")
# Qt's own headers (QString, QtCore/...) and QScintilla's: only ui/ may use them.
QT_HEADER = re.compile(r"^(Q[A-Za-z]+|Qt[A-Za-z]*/.*|Qsci/.*)$")


def layer_of(path):
    top = path.split("/", 1)[0]
    return top if top in RANK else None


def problems_in(root, path):
    own = layer_of(path)
    if own is None:
        return []
    found = []
    text = (root / path).read_text(encoding="utf-8", errors="replace")
    for number, line in enumerate(text.splitlines(), 1):
        where = f"{path}:{number}"
        if m := QUOTED.match(line):
            target = layer_of(m.group(1))
            if target is None:
                continue
            if RANK[target] > RANK[own] or (RANK[target] == RANK[own] and target != own):
                found.append(f"{where}: {own}/ includes {m.group(1)}, which is not below it")
        elif (m := ANGLED.match(line)) and own != "ui" and QT_HEADER.match(m.group(1)):
            found.append(f"{where}: {own}/ includes Qt ({m.group(1)}); only ui/ may")
    return found


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent)
    files = subprocess.run(["git", "-C", str(root), "ls-files", "--cached", "--others", "--exclude-standard",
                            "*.cpp", "*.h"], check=True,
                           capture_output=True, text=True).stdout.split()
    found = [p for path in files for p in problems_in(root, path)]
    for line in found:
        print(line, file=sys.stderr)
    if found:
        print(f"check-layers: {len(found)} include(s) point up the layers", file=sys.stderr)
        return 1
    print(f"check-layers: {len(files)} files, every include points down the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
