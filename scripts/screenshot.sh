#!/bin/sh
# Takes the README's pictures on a virtual X server (xvfb-run): the main window at start
# (docs/screenshot.png), after fetching a page from a loopback server
# (docs/screenshot-response.png), the exchange record of that fetch
# (docs/screenshot-exchanges.png), the page's bytes in the hex view (docs/screenshot-hex.png), the
# history after two more submissions (docs/screenshot-history.png) and two of its pages compared
# (docs/screenshot-compare.png), and a self-signed certificate refused: the window with its retry
# (docs/screenshot-tls.png) and the record with the certificate (docs/screenshot-tls-record.png),
# and a 500 MiB download under way (docs/screenshot-progress.png).
# The history is kept in a temporary folder. Run from anywhere after
# a build; BUILD names the build folder.
set -eu
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
mkdir -p docs
# The page comes from 127.0.0.1; a proxy of the environment must not take it.
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY
xvfb-run -a -s "-screen 0 1280x800x24 -dpi 96" "$BUILD/ui/wendrop_screenshots" "$PWD/docs"
