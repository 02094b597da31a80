// SPDX-License-Identifier: MIT
// Finding pieces in raw bytes, for fast paths that pass over pieces without
// reading them: given a file's raw bytes from a piece start on (a RawView),
// where the pieces begin and which of them begin with a given byte. The
// rules are text_file.h's; the answers are those a reader of pieces would
// find.
//
// A finder remembers a piece start it has learnt, the furthest as a rule,
// so that a long line is walked once however many candidates it holds; a
// question about a place before it goes back to the view's start, which is
// a piece start too, so the answers never depend on the order of the
// questions, only their speed does. It lives no longer than the view it
// was made from, and every place it is asked about lies in that view.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/text_file.h"

namespace navu {

class PieceFinder {
 public:
  static constexpr std::size_t kNone = SIZE_MAX;

  explicit PieceFinder(const RawView& view) : raw_(view.bytes), reaches_end_(view.reaches_end) {}

  // The start of the first piece whose text begins with `first` and whose
  // first byte (the byte `first`, after any carriage returns the piece
  // begins with) lies in [from, limit); kNone when there is none.
  std::size_t next_starting_with(char first, std::size_t from, std::size_t limit);

  // The start of the last piece whose text begins with `first` and whose
  // first byte lies in [from, limit); kNone when there is none.
  std::size_t last_starting_with(char first, std::size_t from, std::size_t limit);

  // The start of the piece whose text begins at `at`, or kNone when no
  // piece's text begins there.
  std::size_t piece_beginning_at(std::size_t at);

  // The start of the piece that holds the byte at `at`.
  std::size_t piece_holding(std::size_t at);

  // The start of the last piece that begins in the view (it may run on
  // behind the view's end): every piece before it lies wholly in the view.
  std::size_t last_start();

  // The start of the piece behind the one that begins at `start`, or kNone
  // when the view ends first.
  std::size_t next_start(std::size_t start) const;

  // The byte that the text of the piece beginning at `start` begins with,
  // after any carriage returns; -1 when the view ends first.
  int first_text_byte(std::size_t start) const;

  // Whether a line feed stands among the first `limit` bytes of the view.
  bool line_feed_before(std::size_t limit);

  // Whether a piece whose text begins before `limit` has an empty text,
  // one that begins with a NUL: true where one does, false where no NUL
  // stands before `limit`. (Whether one begins with a line feed is
  // line_feed_before's to tell.)
  bool empty_piece_before(std::size_t limit);

 private:
  // A piece start at or before `at`: the one learnt, or the view's start.
  std::size_t base(std::size_t at) const;
  // The start of the line (or of the known part of it) that holds `at`.
  std::size_t line_holding(std::size_t at) const;
  // walk_pieces over `size` bytes from the piece start `from`, as seen
  // from the view's start, noting what it saw of empty pieces; *feed (when
  // asked for) receives the place of the first line feed, from `from`, at
  // which the walk stopped, or SIZE_MAX.
  std::size_t walk(std::size_t from, std::size_t size, int mark, std::size_t* marked, std::size_t* feed);
  // Walks the long line of walk_ on from walk_.reached up to and with the
  // byte at `at`, noting the last piece that begins with walk_.first; the
  // place of the line feed it stopped at, or kNone.
  std::size_t walk_on(std::size_t at);

  std::string_view raw_;
  bool reaches_end_;
  std::size_t known_ = 0;  // a piece start in the view; raw_[0] always is one
  // The first feed_free_ bytes of the view hold no line feed, as a search
  // from the view's start found.
  std::size_t feed_free_ = 0;
  // Every piece that begins in [0, walked_) was looked at by walks from the
  // view's start on, each going on from where the walks before it had
  // come; empty_ is the place of the first NUL that one of them begins its
  // text with.
  std::size_t walked_ = 0;
  std::size_t empty_ = kNone;
  // How far last_starting_with has walked a long line: every piece that
  // begins in [line, reached] was looked at (the one at `reached` as far as
  // the walk saw it), and `last` is the last of them whose text begins with
  // `first`.
  struct LongLineWalk {
    std::size_t line = kNone;
    char first = 0;
    std::size_t reached = 0;
    std::size_t last = kNone;
  };
  LongLineWalk walk_;
};

}  // namespace navu
