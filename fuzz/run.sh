#!/bin/sh
# Runs every fuzz target for SECONDS seconds, each on a scratch copy of its seed corpus in
# fuzz/corpus/<target>/ so that runs never grow the repository. Exits non-zero when a target
# crashed or broke a property; the input that did it is kept in BIN_DIR/artifacts/.
# Usage: fuzz/run.sh BIN_DIR SECONDS
set -u
bin=$1
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/wendrop-fuzz.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
trap 'exit 1' INT TERM
mkdir -p "$bin/artifacts"
failed=""
for seeds in "$here"/corpus/*/; do
    name=$(basename "$seeds")
    log="$bin/$name.log"
    cp -R "$seeds" "$scratch/$name"
    if UBSAN_OPTIONS=print_stacktrace=1 "$bin/$name" -max_total_time="$seconds" -timeout=10 \
        -artifact_prefix="$bin/artifacts/$name-" "$scratch/$name" >"$log" 2>&1; then
        echo "fuzz: $name: $(tail -n 1 "$log")"
    else
        echo "fuzz: $name FAILED (full output in $log):"
        tail -n 30 "$log"
        failed="$failed $name"
    fi
done
if [ -n "$failed" ]; then
    echo "fuzz: failed:$failed"
    exit 1
fi
