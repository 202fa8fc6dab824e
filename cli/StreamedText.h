// A large body written out piece by piece: converted to UTF-8 or to base64 one piece at a time, so
// that printing it never holds a second whole copy next to the body itself.
#pragma once

#include "cli/PiecesInOrder.h"
#include "core/Submission.h"

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// Writes all of `bytes` to `out`; false when the output failed.
bool WriteAll(std::FILE* out, std::string_view bytes);

// Local bytes per piece converted to UTF-8 at a time.
constexpr size_t LocalPieceBytes = 64 * 1024;
// The same for a body written straight to a file or standard output: a piece is a write of its
// own, and a body of hundreds of MiB in small pieces spends its time in system calls.
constexpr size_t OutputPieceBytes = 1024 * 1024;

// A text cut into pieces of about pieceBytes that each end with a whole character.
struct TextPieces {
    std::string_view text;
    bool utf8 = false;        // the text is UTF-8, else local text
    std::vector<size_t> ends; // where each piece ends

    std::string_view Piece(size_t k) const {
        return text.substr(k ? ends[k - 1] : 0, ends[k] - (k ? ends[k - 1] : 0));
    }
};

// Local text cut with LocalCut.
TextPieces LocalTextPieces(std::string_view local, size_t pieceBytes);
// The body's text: the bytes received themselves when they are that text (see
// SubmissionResult::Utf8Text), else its local text.
TextPieces BodyTextPieces(const SubmissionResult& r, size_t pieceBytes);
// Piece k in UTF-8: as it stands when it is UTF-8 or ASCII, else converted in `room`.
std::string_view Utf8Piece(const TextPieces& pieces, size_t k, PieceRoom& room);

// LocalToUtf8(local), handed to `sink` in pieces cut with LocalCut. False when the sink refused one.
bool WriteUtf8Pieces(std::string_view local, const PieceSink& sink, size_t pieceBytes = LocalPieceBytes);

// The body's text (BodyTextPieces) in UTF-8, handed to `sink` piece by piece.
bool WriteBodyText(const SubmissionResult& r, const PieceSink& sink, size_t pieceBytes = LocalPieceBytes);

// The base64 of `bytes` (standard alphabet, with padding), whole or handed to `sink` in pieces.
std::string Base64(std::string_view bytes);
bool WriteBase64Pieces(std::string_view bytes, const PieceSink& sink);
