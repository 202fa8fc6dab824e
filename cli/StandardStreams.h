// wendrop-cli's standard streams: a closed standard output or a reader that went away ends the
// run with a message and exit status 1, never a signal; and paths that name the process's own
// descriptors (/dev/stdout, /dev/fd/3) are used through those descriptors.
#pragma once

#include <string_view>

// Once, at the start: SIGPIPE is ignored, so that a write to a pipe whose reader has gone fails
// with EPIPE; and each standard descriptor that is closed is taken by /dev/null opened the wrong
// way round, so that using it fails as using the closed one would, and no file or socket opened
// later takes its number and receives what was meant for standard output.
void PrepareStandardStreams();

// The descriptor `path` names when it names one of this process's own: 0, 1, 2 for /dev/stdin,
// /dev/stdout, /dev/stderr, and N for /dev/fd/N and /proc/self/fd/N; -1 for any other path.
// Reopening such a path would fail for a socket and start a regular file afresh, so its
// descriptor is used as it is.
int OwnDescriptorOf(std::string_view path);
