#!/bin/sh
# Starts the window on a virtual X server (xvfb-run) and saves a picture of the main window to
# docs/screenshot.png. Run from anywhere after a build; BUILD names the build folder.
set -eu
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
mkdir -p docs
WENDROP_SCREENSHOT="$PWD/docs/screenshot.png" \
    xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" "$BUILD/ui/wendrop"
echo "screenshot: docs/screenshot.png"
