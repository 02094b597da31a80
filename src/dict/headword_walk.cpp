// SPDX-License-Identifier: MIT
#include "dict/headword_walk.h"

#include <cstring>

#include "dict/format.h"

namespace navu {
namespace {

constexpr std::size_t kView = kLookAheadLimit;

}  // namespace

WalkEnd walk_headwords(TextFile* file, HeadwordVisitor* visitor, const std::atomic<bool>* stop) {
  char buffer[kLineBufferSize];
  Piece piece;
  for (;;) {
    if (!read_piece(file, buffer, &piece)) return WalkEnd::kNoDictionary;
    if (closes_preamble(std::string_view(piece.data, piece.size))) break;
  }
  const bool converted = text_converter(file) != nullptr;
  for (;;) {
    if (stop != nullptr && stop->load(std::memory_order_relaxed)) return WalkEnd::kStopped;
    if (converted) {
      // Raw bytes are not the text: every piece is read.
      const std::int64_t offset = tell_text_file(file);
      if (!read_piece(file, buffer, &piece)) return WalkEnd::kEnd;
      const std::string_view text = piece.text();
      if (is_headword_line(text) && !visitor->headword(offset, text)) return WalkEnd::kStopped;
      continue;
    }
    // Plain lines, straight from the raw bytes. The position is always the
    // start of a piece; from there, a line feed within kPieceLimit - 1
    // bytes ends the piece whatever the bytes before it are.
    const RawView view = look_ahead(file, kView);
    const char* bytes = view.bytes.data();
    const std::size_t size = view.bytes.size();
    std::size_t at = 0;
    while (at < size) {
      const char first = bytes[at];
      if (first == '\r') break;  // a carriage return at a piece's start: read it
      const std::size_t span = std::min(size - at, kPieceLimit - 1);
      const void* found = std::memchr(bytes + at, '\n', span);
      if (found == nullptr) break;  // a long line, or the view's end
      const std::size_t line_feed = static_cast<std::size_t>(static_cast<const char*>(found) - bytes);
      if (first == kHeadwordMark) {
        std::size_t end = line_feed;
        if (end > at + 1 && bytes[end - 1] == '\r') --end;
        std::string_view text(bytes + at, end - at);
        if (text.find('\r') != std::string_view::npos) break;  // the reader drops it
        const std::size_t nul = text.find('\0');
        if (nul != std::string_view::npos) text = text.substr(0, nul);
        if (!visitor->headword(view.offset + static_cast<std::int64_t>(at), text)) {
          return WalkEnd::kStopped;
        }
      }
      at = line_feed + 1;
    }
    skip_ahead(file, at);
    if (at == size && !view.reaches_end && size > 0) continue;
    // Anything else goes through the reader: one piece, then plain lines
    // again from the next piece start.
    const std::int64_t offset = tell_text_file(file);
    if (!read_piece(file, buffer, &piece)) return WalkEnd::kEnd;
    const std::string_view text = piece.text();
    if (is_headword_line(text) && !visitor->headword(offset, text)) return WalkEnd::kStopped;
  }
}

}  // namespace navu
