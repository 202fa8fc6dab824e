#!/bin/sh
# Installs a build (default build-release) into a scratch DESTDIR under /usr, as the package
# does, and checks what a user gets: both programs run and find their libraries, the desktop
# entry is valid and its icon and command are there, the man pages render, the bash completion
# offers wendrop-cli's options; then the .deb's dependencies and contents, when one was made.
set -eu
cd "$(dirname "$0")/.."
BUILD=${1:-build-release}

fail() {
    echo "check-install: $*" >&2
    exit 1
}

dest=$(mktemp -d /tmp/wendrop-install.XXXXXX)
trap 'rm -rf "$dest"' EXIT
DESTDIR=$dest cmake --install "$BUILD" --prefix /usr >/dev/null
usr=$dest/usr
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD/CMakeCache.txt")

# The programs: --version and --help work without a display, and every library is found.
for program in wendrop wendrop-cli; do
    bin=$usr/bin/$program
    [ -x "$bin" ] || fail "$program is not installed"
    if ldd "$bin" | grep -q 'not found'; then fail "$program misses libraries: $(ldd "$bin" | grep 'not found')"; fi
    answer=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$bin" --version) ||
        fail "$program --version failed"
    [ "$answer" = "$program $version" ] || fail "$program --version says '$answer', not '$program $version'"
    env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$bin" --help >/dev/null || fail "$program --help failed"
done

# The desktop entry, its command and its icon.
entry=$usr/share/applications/wendrop.desktop
desktop-file-validate "$entry" || fail "desktop-file-validate rejects $entry"
exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
[ -x "$usr/bin/$exec_program" ] || fail "the desktop entry starts '$exec_program', which is not installed"
icon=$usr/share/icons/hicolor/scalable/apps/$(sed -n 's/^Icon=//p' "$entry").svg
file -b "$icon" | grep -q '^SVG' || fail "no SVG icon at $icon"

# The man pages render without a warning and name their program.
for program in wendrop wendrop-cli; do
    page=$usr/share/man/man1/$program.1.gz
    [ -f "$page" ] || fail "no man page $page"
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) ||
        fail "man cannot render $page"
    [ -z "$warnings" ] || fail "man warns about $page: $warnings"
    LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "^ *$program - " ||
        fail "$page has no NAME line for $program"
done

# The completion, from the installed file against the installed program.
completion=$usr/share/bash-completion/completions/wendrop-cli
[ -f "$completion" ] || fail "no bash completion at $completion"
offered=$(PATH=$usr/bin:$PATH bash --norc --noprofile -c '
    . "$1"
    COMP_WORDS=(wendrop-cli --vers) COMP_CWORD=1
    _wendrop_cli
    printf "%s\n" "${COMPREPLY[@]}"' check "$completion")
[ "$offered" = "--version" ] || fail "the completion of --vers offers '$offered'"

# The package: dependencies from dpkg-shlibdeps, and the same files.
for deb in "$BUILD"/wendrop_*.deb; do
    [ -f "$deb" ] || continue
    depends=$(dpkg-deb -f "$deb" Depends)
    for library in libcurl4 libicu libqt6widgets6 libqscintilla2-qt6; do
        case $depends in *"$library"*) ;; *) fail "$deb does not depend on $library: $depends" ;; esac
    done
    contents=$(dpkg-deb -c "$deb")
    for path in usr/bin/wendrop usr/bin/wendrop-cli usr/share/applications/wendrop.desktop \
        usr/share/icons/hicolor/scalable/apps/wendrop.svg usr/share/man/man1/wendrop.1.gz \
        usr/share/man/man1/wendrop-cli.1.gz usr/share/bash-completion/completions/wendrop-cli; do
        echo "$contents" | grep -q " \./$path\$" || fail "$deb lacks $path"
    done
    echo "check-install: $deb depends on $depends"
done
echo "check-install: programs, desktop entry, icon, man pages and completion install and work"
