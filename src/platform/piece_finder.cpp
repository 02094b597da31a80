// SPDX-License-Identifier: MIT
#include "platform/piece_finder.h"

#include <cstring>

#include "platform/byte_scan.h"
#include "platform/check.h"

namespace navu {

std::size_t PieceFinder::next_start(std::size_t start) const {
  const std::size_t extent = piece_extent(raw_.substr(start), reaches_end_);
  return extent == 0 ? kNone : start + extent;
}

int PieceFinder::first_text_byte(std::size_t start) const {
  const std::size_t at = start + piece_text_start(raw_.substr(start));
  if (at >= raw_.size()) return -1;
  return static_cast<unsigned char>(raw_[at]);
}

std::size_t PieceFinder::base(std::size_t at) const {
  NAVU_CHECK(known_ <= raw_.size() && at <= raw_.size());
  return known_ <= at ? known_ : 0;
}

std::size_t PieceFinder::line_holding(std::size_t at) const {
  const std::size_t from = base(at);
  const void* lf = ::memrchr(raw_.data() + from, '\n', at - from);
  return lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - raw_.data()) + 1
                       : from;
}

std::size_t PieceFinder::piece_holding(std::size_t at) {
  const std::size_t line = line_holding(at);
  if (at - line < kPieceLimit) return known_ = line;  // the line's first piece
  // A long line: walk its pieces up to the byte.
  std::size_t ignored;
  return known_ = walk(line, at - line, -1, &ignored, nullptr);
}

std::size_t PieceFinder::piece_beginning_at(std::size_t at) {
  // Carriage returns in front of the byte are part of its piece.
  const std::size_t from = base(at);
  std::size_t lead = at;
  while (lead > from && raw_[lead - 1] == '\r') --lead;
  if (lead == from || raw_[lead - 1] == '\n') return known_ = lead;
  // Inside a line, no piece begins within its first piece.
  if (lead - line_holding(lead) < kPieceLimit) return kNone;
  const std::size_t start = piece_holding(at);
  return start + piece_text_start(raw_.substr(start)) == at ? start : kNone;
}

std::size_t PieceFinder::last_starting_with(char first, std::size_t from, std::size_t limit) {
  if (limit > raw_.size()) limit = raw_.size();
  std::size_t high = limit;
  while (high > from) {
    const void* hit = ::memrchr(raw_.data() + from, first, high - from);
    if (hit == nullptr) return kNone;
    const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - raw_.data());
    std::size_t lead = at;
    while (lead > 0 && raw_[lead - 1] == '\r') --lead;
    if (lead == 0 || raw_[lead - 1] == '\n') return lead;
    // A long line's pieces are walked for the last that begins so, going on
    // from where an earlier walk of the same line stopped. The view's first
    // line, walked as far as it is known to hold no line feed (from its
    // start, before any walk), is walked on at once: the walk stops at a
    // line feed, so the line need not be searched for one first.
    bool walked = false;
    if (walk_.line == kNone) walk_ = LongLineWalk{0, first, 0, kNone};
    if (lead > feed_free_ && lead >= kPieceLimit && walk_.line == 0 && walk_.first == first &&
        walk_.reached <= feed_free_) {
      const std::size_t feed = walk_on(at);
      walked = feed == kNone;
      feed_free_ = walked ? at + 1 : feed;
    }
    // No line feed stands before feed_free_: the search goes back no
    // further.
    std::size_t line = 0;
    if (!walked && lead > feed_free_) {
      const void* lf = ::memrchr(raw_.data() + feed_free_, '\n', lead - feed_free_);
      if (lf != nullptr) {
        line = static_cast<std::size_t>(static_cast<const char*>(lf) - raw_.data()) + 1;
      } else {
        feed_free_ = lead;
      }
    }
    if (lead - line >= kPieceLimit) {
      if (!walked) {
        if (walk_.line != line || walk_.first != first || walk_.reached > at) {
          walk_ = LongLineWalk{line, first, line, kNone};
        }
        walk_on(at);  // the line holds no line feed before `at`
      }
      // Later walks go on from here; a piece that begins behind the hit
      // would be past the place a caller asks about next.
      if (walk_.reached > known_ && walk_.reached <= at) known_ = walk_.reached;
      if (walk_.last != kNone && walk_.last + piece_text_start(raw_.substr(walk_.last)) >= from) {
        return walk_.last;
      }
      high = line;
      continue;
    }
    high = at;
  }
  return kNone;
}

std::size_t PieceFinder::walk_on(std::size_t at) {
  std::size_t marked, feed;
  const std::size_t reached =
      walk(walk_.reached, at + 1 - walk_.reached, static_cast<unsigned char>(walk_.first), &marked, &feed);
  if (marked != SIZE_MAX) walk_.last = walk_.reached + marked;
  const std::size_t stopped = feed == SIZE_MAX ? kNone : walk_.reached + feed;
  walk_.reached = reached;
  return stopped;
}

std::size_t PieceFinder::next_starting_with(char first, std::size_t from, std::size_t limit) {
  if (limit > raw_.size()) limit = raw_.size();
  while (from < limit) {
    const void* hit = std::memchr(raw_.data() + from, first, limit - from);
    if (hit == nullptr) return kNone;
    const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(hit) - raw_.data());
    const std::size_t start = piece_beginning_at(at);
    if (start != kNone) return start;
    from = at + 1;
  }
  return kNone;
}

bool PieceFinder::line_feed_before(std::size_t limit) {
  NAVU_CHECK(limit <= raw_.size());
  if (limit <= feed_free_) return false;
  if (std::memchr(raw_.data() + feed_free_, '\n', limit - feed_free_) != nullptr) return true;
  feed_free_ = limit;
  return false;
}

std::size_t PieceFinder::walk(std::size_t from, std::size_t size, int mark, std::size_t* marked,
                              std::size_t* feed) {
  std::size_t empty, no_feed;
  const std::size_t last =
      from + walk_pieces(raw_.data() + from, size, kPieceLimit, mark, marked, &empty, feed ? feed : &no_feed);
  if (from <= walked_) {
    if (empty != SIZE_MAX && from + empty < empty_) empty_ = from + empty;
    if (last > walked_) walked_ = last;
  }
  return last;
}

bool PieceFinder::empty_piece_before(std::size_t limit) {
  NAVU_CHECK(limit <= raw_.size());
  if (limit <= walked_) return empty_ < limit;
  return std::memchr(raw_.data(), '\0', limit) != nullptr;
}

std::size_t PieceFinder::last_start() {
  NAVU_CHECK(known_ <= raw_.size());
  std::size_t start = known_;
  const void* lf = ::memrchr(raw_.data() + known_, '\n', raw_.size() - known_);
  if (lf != nullptr) start = static_cast<std::size_t>(static_cast<const char*>(lf) - raw_.data()) + 1;
  // The rest holds no line feed: walk its pieces at once. At the file's
  // end, the last of them ends with it.
  std::size_t ignored;
  start = walk(start, raw_.size() - start, -1, &ignored, nullptr);
  if (reaches_end_) start = raw_.size();
  known_ = start;
  return start;
}

}  // namespace navu
