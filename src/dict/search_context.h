// What one look-up needs besides the word: the settings, the word list that
// references are appended to, and the two output streams.
#pragma once

#include "dict/settings.h"
#include "dict/word_list.h"
#include "platform/text_writer.h"

namespace navu {

struct SearchContext {
  const Settings* settings;
  WordList* words;
  TextWriter* out;  // header lines and entries
  TextWriter* err;  // messages
};

}  // namespace navu
