// SPDX-License-Identifier: MIT
// Every headword line of a dictionary, in file order, with the offset at
// which its piece begins: the lines a scan of the reader compares keys on.
// After the preamble, a piece of text whose first byte is "#" is a
// headword line, wherever it stands; reading pieces from its offset with
// the reader gives that line and then its entry's body.
//
// Most lines are plain (shorter than a piece, without a stray carriage
// return or NUL): those are told from the raw bytes ahead, a line feed at a
// time; any other line is read as the reader reads it, piece by piece.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include "platform/text_file.h"

namespace navu {

class HeadwordVisitor {
 public:
  // `text` is the headword line's text (its "#" included), valid during
  // the call. Returns false to stop the walk.
  virtual bool headword(std::int64_t offset, std::string_view text) = 0;

 protected:
  ~HeadwordVisitor() = default;
};

enum class WalkEnd { kEnd, kStopped, kNoDictionary };

// Walks the file from its start (freshly opened): the preamble, then every
// headword line. kStopped when the visitor or `stop` (looked at now and
// then, may be null) ended the walk; kNoDictionary when no line closes the
// preamble.
WalkEnd walk_headwords(TextFile* file, HeadwordVisitor* visitor,
                       const std::atomic<bool>* stop = nullptr);

}  // namespace navu
