// SPDX-License-Identifier: MIT
// Entries and dictionaries as JSON, one object on one line, as navu-utf8
// --json prints them (and the web side of navu-dictd can hand them out).
// The fields, which stay stable:
//
// entry:      {"type":"entry","dictionary":NAME,"file":FILE,"offset":N,
//              "match":"key"|"full-text"|"reference","word":WORD,
//              "headword":LINE,"key":KEY,"body":[LINE,...]}
// dictionary: {"type":"dictionary","name":NAME,"file":FILE,"size":N,
//              "title":TITLE}
// count:      {"type":"count","dictionary":NAME,"file":FILE,"word":WORD,
//              "count":N}
// suggestions: {"type":"suggestions","word":WORD,"suggestions":[KEY,...]}
//
// Texts are UTF-8 already; a byte in them that is not becomes U+FFFD.
// FILE, and NAME (which comes from the file's name), are the file system's
// bytes, which need not be UTF-8: a string where they are valid UTF-8, and
// otherwise {"bytes":BASE64}, the bytes in base64 (RFC 4648), so that a
// program can open the very file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace navu {

enum class EntryMatch {
  kKey,        // its key matched the word
  kFullText,   // a body line held the word
  kReference,  // its key is a word that a printed entry referred to
};

struct EntryRecord {
  std::string dictionary;      // the dictionary's name
  std::string file;            // its file, as it was opened
  std::int64_t offset = 0;     // where its headword line begins in the file
  EntryMatch match = EntryMatch::kKey;
  std::string word;            // the word it was found for
  std::string headword;        // the headword line, "#" included
  std::string key;             // the part of it that is compared with words
  std::vector<std::string> body;
};

struct DictionaryRecord {
  std::string name;
  std::string file;
  std::uint64_t size = 0;
  std::string title;  // the first line of its preamble that is not empty
};

struct CountRecord {
  std::string dictionary;
  std::string file;
  std::string word;  // the word looked up
  std::uint64_t count = 0;
};

// One line of JSON, without the line feed.
std::string entry_as_json(const EntryRecord& entry);
std::string dictionary_as_json(const DictionaryRecord& dictionary);
std::string count_as_json(const CountRecord& count);
std::string suggestions_as_json(const std::string& word, const std::vector<std::string>& keys);

}  // namespace navu
