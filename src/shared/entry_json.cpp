// SPDX-License-Identifier: MIT
#include "shared/entry_json.h"

#include <nlohmann/json.hpp>

namespace navu {
namespace {

std::string_view match_name(EntryMatch match) {
  switch (match) {
    case EntryMatch::kKey:
      return "key";
    case EntryMatch::kFullText:
      return "full-text";
    case EntryMatch::kReference:
      return "reference";
  }
  return "key";
}

std::string one_line(const nlohmann::ordered_json& object) {
  // Not ASCII-escaped, so that Japanese text stays readable; control
  // characters are escaped, and invalid UTF-8 becomes U+FFFD.
  return object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

std::string entry_as_json(const EntryRecord& entry) {
  nlohmann::ordered_json object;
  object["type"] = "entry";
  object["dictionary"] = entry.dictionary;
  object["file"] = entry.file;
  object["offset"] = entry.offset;
  object["match"] = match_name(entry.match);
  object["word"] = entry.word;
  object["headword"] = entry.headword;
  object["key"] = entry.key;
  object["body"] = entry.body;
  return one_line(object);
}

std::string dictionary_as_json(const DictionaryRecord& dictionary) {
  nlohmann::ordered_json object;
  object["type"] = "dictionary";
  object["name"] = dictionary.name;
  object["file"] = dictionary.file;
  object["size"] = dictionary.size;
  object["title"] = dictionary.title;
  return one_line(object);
}

}  // namespace navu
