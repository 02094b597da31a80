#include "platform/piece_finder.h"

#include <cstring>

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

std::size_t PieceFinder::line_holding(std::size_t at) const {
  const void* lf = ::memrchr(raw_.data() + known_, '\n', at - known_);
  return lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - raw_.data()) + 1
                       : known_;
}

std::size_t PieceFinder::piece_holding(std::size_t at) {
  const std::size_t line = line_holding(at);
  if (at - line < kPieceLimit) return known_ = line;  // the line's first piece
  // A long line: walk its pieces up to the byte.
  std::size_t start = line;
  for (;;) {
    const std::size_t next = next_start(start);
    if (next == kNone || next > at) break;
    start = next;
  }
  return known_ = start;
}

std::size_t PieceFinder::piece_beginning_at(std::size_t at) {
  // Carriage returns in front of the byte are part of its piece.
  std::size_t lead = at;
  while (lead > known_ && raw_[lead - 1] == '\r') --lead;
  if (lead == known_ || raw_[lead - 1] == '\n') return known_ = lead;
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
    const void* lf = ::memrchr(raw_.data(), '\n', lead);
    const std::size_t line =
        lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - raw_.data()) + 1 : 0;
    if (lead - line >= kPieceLimit) {
      // A long line: walk its pieces for the last that begins so, going on
      // from where an earlier walk of the same line stopped.
      if (walk_.line != line || walk_.first != first || walk_.next == kNone || walk_.next > at) {
        walk_ = LongLineWalk{line, first, line, kNone, 0};
      }
      std::size_t start = walk_.next;
      while (start != kNone && start <= at) {
        const std::size_t text = start + piece_text_start(raw_.substr(start));
        if (text > at) break;
        if (raw_[text] == first) {
          walk_.last = start;
          walk_.last_text = text;
        }
        if (start > known_) known_ = start;  // later walks go on from here
        start = next_start(start);
      }
      walk_.next = start;
      if (walk_.last != kNone && walk_.last_text >= from) return walk_.last;
      high = line;
      continue;
    }
    high = at;
  }
  return kNone;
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

std::size_t PieceFinder::last_start() {
  std::size_t start = known_;
  const void* lf = ::memrchr(raw_.data() + known_, '\n', raw_.size() - known_);
  if (lf != nullptr) start = static_cast<std::size_t>(static_cast<const char*>(lf) - raw_.data()) + 1;
  // The last line may be long: walk its pieces.
  for (;;) {
    const std::size_t next = next_start(start);
    if (next == kNone || next >= raw_.size()) {
      if (next == raw_.size()) start = next;
      break;
    }
    start = next;
  }
  known_ = start;
  return start;
}

}  // namespace navu
