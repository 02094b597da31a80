// SPDX-License-Identifier: MIT
#include "dictd/tokenizer.h"

namespace navu::dictd {
namespace {

// Splits a line into words in one scan from left to right, or cuts it after its first run of
// non-blanks without regard to quotes. tokenize() builds new strings with quotes and backslashes
// resolved, while first_atom() and text_after_first_atom() return views into the caller's line,
// which must outlive them.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::size_t skip_blanks(std::string_view line, std::size_t at) {
  while (at < line.size() && is_blank(line[at])) ++at;
  return at;
}

}  // namespace

bool tokenize(std::string_view line, std::vector<std::string>* words) {
  words->clear();
  std::size_t at = skip_blanks(line, 0);
  while (at < line.size()) {
    std::string word;
    char quote = '\0';  // the open quote, if any
    for (; at < line.size(); ++at) {
      const char c = line[at];
      if (quote == '\0' && is_blank(c)) break;
      // Tested before the quotes, so an escaped quote is a plain character and neither opens nor
      // closes a string.
      if (c == '\\') {
        if (++at == line.size()) return false;
        word += line[at];
      } else if (quote != '\0' && c == quote) {
        quote = '\0';
      } else if (quote == '\0' && (c == '"' || c == '\'')) {
        quote = c;
      } else {
        word += c;
      }
    }
    if (quote != '\0') return false;
    // Pushed even when empty: a bare "" in the line is a word of no characters.
    words->push_back(std::move(word));
    at = skip_blanks(line, at);
  }
  return true;
}

std::string_view first_atom(std::string_view line) {
  std::size_t begin = skip_blanks(line, 0);
  std::size_t end = begin;
  while (end < line.size() && !is_blank(line[end])) ++end;
  return line.substr(begin, end - begin);
}

std::string_view text_after_first_atom(std::string_view line) {
  std::string_view atom = first_atom(line);
  // The atom is a view into line, so the pointer difference is its offset: in "  client  a b" it
  // is 2, after is 8, and the text starts at 10.
  std::size_t after = static_cast<std::size_t>(atom.data() - line.data()) + atom.size();
  return line.substr(skip_blanks(line, after));
}

std::string lower_ascii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

}  // namespace navu::dictd
