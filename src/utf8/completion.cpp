// SPDX-License-Identifier: MIT
#include "utf8/completion.h"

#include <algorithm>

namespace navu {

// Gathers completions while a caller walks the headwords: each key goes through wants(), then
// keep() if accepted, and done() says when to stop. common_beginning() works apart from that
// state, on any list of UTF-8 texts.
PrefixCompletions::PrefixCompletions(std::string prefix, std::size_t wanted,
                                     Clock::time_point deadline)
    : prefix_(std::move(prefix)), wanted_(wanted), deadline_(deadline) {}

bool PrefixCompletions::wants(std::string_view key) const {
  return key.starts_with(prefix_) &&
         std::find(keys_.begin(), keys_.end(), key) == keys_.end();
}

void PrefixCompletions::keep(std::string_view key, std::string shown) {
  keys_.emplace_back(key);
  // Different keys may share one shown text. Both count towards wanted_, so texts() can return
  // fewer than that.
  if (std::find(shown_.begin(), shown_.end(), shown) == shown_.end()) {
    shown_.push_back(std::move(shown));
  }
}

bool PrefixCompletions::done() {
  // The clock is read on every 256th call only, so a passed deadline can go unnoticed for up to
  // 255 calls.
  if (keys_.size() >= wanted_ || (++calls_ % 256 == 0 && Clock::now() >= deadline_)) {
    cut_short_ = true;
  }
  return cut_short_;
}

std::vector<std::string> PrefixCompletions::texts() const {
  std::vector<std::string> texts = shown_;
  std::sort(texts.begin(), texts.end());
  return texts;
}

std::string common_beginning(const std::vector<std::string>& texts) {
  if (texts.empty()) return {};
  std::size_t length = texts[0].size();
  for (const std::string& text : texts) {
    std::size_t same = 0;
    while (same < length && same < text.size() && text[same] == texts[0][same]) ++same;
    length = same;
  }
  // Back to the start of a character: a continuation byte is 10xxxxxx.
  while (length > 0 && length < texts[0].size() &&
         (static_cast<unsigned char>(texts[0][length]) & 0xC0) == 0x80) {
    // "カ" and "ソ" share two bytes, E3 82; length drops from 2 to 0, where the lead byte E3 stops
    // it.
    --length;
  }
  return texts[0].substr(0, length);
}

}  // namespace navu
