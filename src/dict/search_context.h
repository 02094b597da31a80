// SPDX-License-Identifier: MIT
// What one look-up needs besides the word: the settings, the word list that
// references are appended to, where found entries go, and where messages go.
#pragma once

#include <atomic>

#include "dict/entry_sink.h"
#include "dict/settings.h"
#include "dict/word_list.h"
#include "platform/text_writer.h"

namespace navu {

// The fast paths, each of which can be left out.
constexpr unsigned kShortcutPreamble = 1;  // over preamble lines
constexpr unsigned kShortcutOutside = 2;   // over lines outside entries
constexpr unsigned kShortcutBody = 4;      // over body lines
constexpr unsigned kShortcutMatcher = 8;   // the word prepared once per scan
constexpr unsigned kAllShortcuts = 15;

struct SearchContext {
  const Settings* settings;
  WordList* words;   // references are appended here (follow_references)
  EntrySink* sink;   // header lines and entries
  TextWriter* err;   // messages
  // Body lines match only where the word begins and ends on character-unit
  // boundaries of the line, never inside a two-byte character. Not a user
  // option: navu matches byte-wise; other front ends may ask for this.
  bool whole_units = false;
  // Which fast paths scans take (shortcuts.h). With none, every piece is
  // read and compared by the plain operations alone; the output is the
  // same (tests compare).
  unsigned shortcuts = kAllShortcuts;
  // When set (may be null), a scan that sees it set ends as if the file
  // ended there: looked at before each headword line and body line the
  // scan reads, so it ends within one look-ahead view of the request.
  const std::atomic<bool>* cancel = nullptr;
};

}  // namespace navu
