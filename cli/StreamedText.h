// A large body written out piece by piece: converted to UTF-8 or to base64 one piece at a time, so
// that printing it never holds a second whole copy next to the body itself.
#pragma once

#include "core/Submission.h"

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

// Writes all of `bytes` to `out`; false when the output failed.
bool WriteAll(std::FILE* out, std::string_view bytes);

// Takes one piece of output; false stops the writing (the output failed).
using PieceSink = std::function<bool(std::string_view piece)>;

// Local bytes per piece converted to UTF-8 at a time.
constexpr size_t LocalPieceBytes = 64 * 1024;
// The same for a body written straight to a file or standard output: a piece is a write of its
// own, and a body of hundreds of MiB in small pieces spends its time in system calls.
constexpr size_t OutputPieceBytes = 1024 * 1024;

// LocalToUtf8(local), handed to `sink` in pieces cut with LocalCut. False when the sink refused one.
bool WriteUtf8Pieces(std::string_view local, const PieceSink& sink, size_t pieceBytes = LocalPieceBytes);

// The body's text in UTF-8, handed to `sink` in pieces that each end with a whole character: the
// bytes received themselves when they are that text (see SubmissionResult::Utf8Text), else its
// local text converted piece by piece.
bool WriteBodyText(const SubmissionResult& r, const PieceSink& sink, size_t pieceBytes = LocalPieceBytes);

// The base64 of `bytes` (standard alphabet, with padding), whole or handed to `sink` in pieces.
std::string Base64(std::string_view bytes);
bool WriteBase64Pieces(std::string_view bytes, const PieceSink& sink);
