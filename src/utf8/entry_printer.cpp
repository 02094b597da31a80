// SPDX-License-Identifier: MIT
#include "utf8/entry_printer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "dict/format.h"
#include "dict/match.h"
#include "utf8/highlight.h"
#include "utf8/visible_text.h"

namespace navu {
namespace {

constexpr std::string_view kBold = "\x1b[1m";
constexpr std::string_view kMatch = "\x1b[1;31m";
constexpr std::string_view kReset = "\x1b[0m";

}  // namespace

std::int64_t start_of_piece_ending_at(TextFile* follower, std::int64_t end) {
  char buffer[kLineBufferSize];
  for (;;) {
    const std::int64_t here = tell_text_file(follower);
    if (here >= end) return here;
    const std::int64_t distance = end - here;
    const RawView view = look_ahead(
        follower, static_cast<std::size_t>(std::min<std::int64_t>(distance, kLookAheadLimit)));
    const std::size_t usable =
        static_cast<std::size_t>(std::min<std::int64_t>(view.bytes.size(), distance));
    if (usable == 0) return here;
    // Every byte behind a line feed begins a piece; the line feed that ends
    // the wanted piece itself does not count.
    const bool reaches = here + static_cast<std::int64_t>(usable) == end;
    const std::size_t searched = reaches ? usable - 1 : usable;
    const void* feed = searched == 0 ? nullptr : ::memrchr(view.bytes.data(), '\n', searched);
    if (feed != nullptr) {
      skip_ahead(follower, static_cast<std::size_t>(static_cast<const char*>(feed) -
                                                    view.bytes.data()) + 1);
    }
    if (!reaches) {
      // No line feed in view: on by a piece, which may be the one wanted.
      if (feed == nullptr) {
        Piece piece;
        if (!read_piece(follower, buffer, &piece)) return here;
        if (tell_text_file(follower) >= end) return here;
      }
      continue;
    }
    // From a line's start, piece by piece to the one that ends there.
    for (;;) {
      const std::int64_t start = tell_text_file(follower);
      Piece piece;
      if (!read_piece(follower, buffer, &piece) || tell_text_file(follower) >= end) return start;
    }
  }
}

void EntryPrinter::begin(const ScanTarget* target, std::size_t most) {
  target_ = target;
  entries_ = 0;
  most_ = most;
  pieces_.start(from_shift_jis_, target->encoding);
}

void EntryPrinter::end() {
  // No further headword will come to push out the last record.
  flush_record();
  target_ = nullptr;
}

void EntryPrinter::header(std::string_view display_name) {
  if (style_.json || style_.count_only) return;
  buffer_.clear();
  if (style_.color) buffer_ += kBold;
  // The file name as the file system spells it, its control characters
  // shown rather than sent.
  buffer_ += "--- ";
  append_visible(&buffer_, display_name);
  buffer_ += " ---";
  if (style_.color) buffer_ += kReset;
  buffer_ += '\n';
  write_bytes(out_, buffer_);
}

bool EntryPrinter::line(LineKind kind, std::string_view text) {
  if (style_.count_only && kind != LineKind::kHeadword) return true;
  // Output that can no longer be written (a pager left, a pipe closed)
  // ends the scan.
  if (out_->failed) return false;
  if (kind == LineKind::kHeadword) {
    if (most_ != 0 && entries_ == most_) return false;
    ++entries_;
    printed_ = true;
    if (style_.count_only) return true;
    key_matched_ =
        match_headword(*settings_, target_->word, key_of(headword_text(text))) == 0;
  }
  if (!style_.json) {
    text_line(kind, text);
    return true;
  }
  if (kind == LineKind::kHeadword) {
    start_record(text);
  } else if (record_open_) {
    record_.body.push_back(pieces_.piece(text));
  }
  return true;
}

void EntryPrinter::text_line(LineKind kind, std::string_view text) {
  std::vector<Span> spans;
  if (style_.color) {
    if (kind == LineKind::kHeadword) {
      const std::string_view key = key_of(headword_text(text));
      const Span span = matched_key_span(*settings_, target_->word, key);
      if (span.end > span.begin) spans.push_back({span.begin + 1, span.end + 1});
    } else if (settings_->full_text) {
      spans = word_occurrences(*settings_, text, target_->word);
    }
  }
  buffer_.clear();
  // Each part of the line in UTF-8, its control characters shown rather
  // than sent to the terminal; a character that the last piece cut comes
  // first, whole, and one this piece cuts comes with the next.
  const CutCharacters::Split split = pieces_.split(text);
  append_visible(&buffer_, split.completed);
  auto append = [this](std::string_view part) { append_visible(&buffer_, pieces_.utf8(part)); };
  std::size_t at = split.begin;
  for (const Span& found : spans) {
    const Span span{std::clamp(found.begin, at, split.end), std::clamp(found.end, at, split.end)};
    if (span.end <= span.begin) continue;
    append(text.substr(at, span.begin - at));
    buffer_ += kMatch;
    append(text.substr(span.begin, span.end - span.begin));
    buffer_ += kReset;
    at = span.end;
  }
  append(text.substr(at, split.end - at));
  buffer_ += '\n';
  write_bytes(out_, buffer_);
}

void EntryPrinter::start_record(std::string_view headword_line) {
  flush_record();
  record_open_ = true;
  record_.dictionary = target_->name;
  record_.file = target_->file;
  // In the file's own bytes, also where the reader sees a conversion.
  record_.offset = target_->follower != nullptr
                       ? origin_of(target_->follower,
                                   start_of_piece_ending_at(target_->follower,
                                                            tell_text_file(target_->reading)))
                       : -1;
  record_.match = target_->is_reference ? EntryMatch::kReference
                  : key_matched_        ? EntryMatch::kKey
                                        : EntryMatch::kFullText;
  record_.word = target_->word_utf8;
  record_.headword = pieces_.piece(headword_line);
  record_.key = pieces_.utf8(key_of(headword_text(headword_line)));
  record_.body.clear();
}

void EntryPrinter::flush_record() {
  if (!record_open_) return;
  // Cleared so that end() after a written record doesn't print it twice.
  record_open_ = false;
  buffer_ = entry_as_json(record_);
  buffer_ += '\n';
  write_bytes(out_, buffer_);
}

}  // namespace navu
