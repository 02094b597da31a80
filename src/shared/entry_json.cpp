// SPDX-License-Identifier: MIT
#include "shared/entry_json.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string_view>

#include "utf8/utf8.h"

namespace navu {
namespace {

// Turns records into single lines of JSON: each public function fills an ordered object, which
// keeps its members in the order of assignment, and one_line prints it. Moving an assignment
// therefore changes the printed order. For entries and dictionaries, the name and file pass
// through file_name first, which wraps bytes that are not UTF-8 in base64; one_line alone would
// replace them with U+FFFD and lose the real name. No state is kept between calls.
bool valid_utf8(std::string_view text) {
  for (std::size_t at = 0, size = 0; at < text.size(); at += size) {
    if (decode_utf8(text.substr(at), &size) == kInvalidUtf8) return false;
  }
  return true;
}

std::string base64(std::string_view bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    const std::size_t n = bytes.size() - at < 3 ? bytes.size() - at : 3;
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < 3; ++i) {
      // Bytes missing from the last group count as zero, so the group is 24 bits wide whatever n
      // is.
      group = group << 8 | (i < n ? static_cast<unsigned char>(bytes[at + i]) : 0u);
    }
    for (std::size_t i = 0; i < 4; ++i) {
      // n bytes give n + 1 digits and the rest is padding: the single byte 0xFF makes the group
      // 0xFF0000, whose digits 63 and 48 give "/w==".
      out.push_back(i <= n ? kDigits[(group >> (18 - 6 * i)) & 0x3F] : '=');
    }
  }
  return out;
}

// A name from the file system: a string when it is UTF-8, else its bytes.
nlohmann::ordered_json file_name(std::string_view name) {
  if (valid_utf8(name)) return std::string(name);
  // The inner pair starts with a string, so the library builds an object with one member, not an
  // array.
  return nlohmann::ordered_json{{"bytes", base64(name)}};
}

std::string_view match_name(EntryMatch match) {
  switch (match) {
    case EntryMatch::kKey:
      return "key";
    case EntryMatch::kFullText:
      return "full-text";
    case EntryMatch::kReference:
      return "reference";
  }
  // Reached only when the value is none of the enumerators.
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
  object["dictionary"] = file_name(entry.dictionary);
  object["file"] = file_name(entry.file);
  object["offset"] = entry.offset;
  object["match"] = match_name(entry.match);
  object["word"] = entry.word;
  object["headword"] = entry.headword;
  object["key"] = entry.key;
  // Becomes an array with one string for each line; an entry without body lines prints [].
  object["body"] = entry.body;
  return one_line(object);
}

std::string dictionary_as_json(const DictionaryRecord& dictionary) {
  nlohmann::ordered_json object;
  object["type"] = "dictionary";
  object["name"] = file_name(dictionary.name);
  object["file"] = file_name(dictionary.file);
  object["size"] = dictionary.size;
  object["title"] = dictionary.title;
  return one_line(object);
}

std::string count_as_json(const CountRecord& count) {
  nlohmann::ordered_json object;
  object["type"] = "count";
  object["dictionary"] = count.dictionary;
  object["file"] = count.file;
  object["word"] = count.word;
  object["count"] = count.count;
  return one_line(object);
}

std::string suggestions_as_json(const std::string& word, const std::vector<std::string>& keys) {
  nlohmann::ordered_json object;
  object["type"] = "suggestions";
  object["word"] = word;
  object["suggestions"] = keys;
  return one_line(object);
}

}  // namespace navu
