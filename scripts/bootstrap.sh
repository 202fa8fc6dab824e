#!/bin/sh
# Installs the Debian packages Wendrop needs to build, run, test and measure itself.
# Idempotent: packages already installed are found with dpkg and nothing is fetched.
set -eu

PACKAGES="
build-essential cmake pkg-config
libicu-dev opencc libopencc-dev
libcurl4-openssl-dev libssl-dev
libgtest-dev
"
# Content codings a body may come in (gzip and deflate, br, zstd), undone by the engine itself so
# that the bytes as they came stay known; the tests make their fixtures with the same libraries.
PACKAGES="$PACKAGES zlib1g-dev libbrotli-dev libzstd-dev"
# The integration test's real web server and its certificate.
PACKAGES="$PACKAGES nginx openssl"
# The window's history: SQLite's C library for the database, nlohmann's JSON for its records and
# dtl's line diff for comparing two responses (both header-only). HAR files (the requests browsers
# and other tools exchange) are read and written as JSON with nlohmann-json too.
PACKAGES="$PACKAGES libsqlite3-dev nlohmann-json3-dev libdtl-dev"
# The tests check exported HAR files against the HAR 1.2 schema (tests/har-schema) with python3's
# jsonschema module.
PACKAGES="$PACKAGES python3-jsonschema"
# The window: Qt 6 Widgets and QScintilla, a CJK font for the Chinese captions, and a virtual X
# server (with xauth) to run it without a display for scripts/screenshot.sh.
PACKAGES="$PACKAGES qt6-base-dev libqscintilla2-qt6-dev fonts-noto-cjk xvfb xauth"
# make bench: the tools it measures against (curl, iconv from libc, uconv, opencc, python3) and
# its timers.
PACKAGES="$PACKAGES hyperfine time curl icu-devtools python3"
# make bench compresses its pages with the brotli and zstd commands (python3 does gzip).
PACKAGES="$PACKAGES brotli zstd"
# make check-style: the layout of the source against .clang-format.
PACKAGES="$PACKAGES clang-format"
# Every tree the Makefile builds compiles through ccache: CI builds four of the same sources.
PACKAGES="$PACKAGES ccache"
# make fuzz builds with clang and its fuzzer runtime.
PACKAGES="$PACKAGES clang libclang-rt-14-dev"
# Install and packaging: the man pages are made from --help by help2man and read back with man;
# desktop-file-validate checks the desktop entry; make deb needs dpkg-shlibdeps (dpkg-dev) and file.
PACKAGES="$PACKAGES help2man man-db desktop-file-utils dpkg-dev file"

missing=""
for pkg in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
        missing="$missing $pkg"
    fi
done
[ -z "$missing" ] && exit 0

echo "bootstrap: installing$missing"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null 2>&1 || { echo "bootstrap: run as root or install sudo" >&2; exit 1; }
    SUDO=sudo
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing
