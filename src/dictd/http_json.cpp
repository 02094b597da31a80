// SPDX-License-Identifier: MIT
#include "dictd/http_json.h"

#include <nlohmann/json.hpp>

#include "shared/entry_json.h"

namespace navu::dictd {
namespace {

using json = nlohmann::ordered_json;

// The replace handler matters: with the default one, dump throws on bytes that are not valid
// UTF-8. An indent of -1 puts the whole value on one line, and false leaves characters beyond
// ASCII as they are.
std::string dumped(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The entry object of navu-utf8 --json, and its links.
json entry_object(std::string_view word, bool full_text, const WebDatabase& database,
                  const WebEntry& entry) {
  EntryRecord record;
  record.dictionary = database.name;
  record.file = database.file;
  record.offset = entry.offset;
  // A full-text search can still hit the word's own entry: searching "cat" reports kKey for the
  // entry whose key is exactly "cat", and kFullText for others. The comparison is byte for byte.
  record.match = full_text && entry.key != word ? EntryMatch::kFullText : EntryMatch::kKey;
  record.word = word;
  record.headword = entry.headword.text;
  record.key = entry.key;
  json links = json::array();
  // The index counts every body line, not just those with a link, so a link in the third line
  // alone gives one object with "line" 2.
  for (std::size_t i = 0; i < entry.body.size(); ++i) {
    const WebLine& line = entry.body[i];
    record.body.push_back(line.text);
    if (line.has_link()) links.push_back(json{{"line", i}, {"word", std::string(line.link())}});
  }
  // Going through the serialized text keeps the fields and their order those of entry_as_json; the
  // ordered json type then puts the two added members last. The text must be valid JSON, since
  // parse throws otherwise.
  json object = json::parse(entry_as_json(record));
  object["links"] = std::move(links);
  object["headword_link"] =
      entry.headword.has_link() ? json(std::string(entry.headword.link())) : json();
  return object;
}

}  // namespace

std::string databases_json(const std::vector<WebDatabase>& databases) {
  json list = json::array();
  for (const WebDatabase& database : databases) {
    // A default json() is null, which tells an index not yet ready from a ready one that holds 0
    // headwords.
    list.push_back(json{{"name", database.name},
                        {"title", database.title},
                        {"headwords", database.index_ready ? json(database.headwords) : json()},
                        {"index_ready", database.index_ready}});
  }
  return dumped(json{{"databases", std::move(list)}});
}

std::string matches_json(std::string_view word, std::string_view strategy,
                         const std::vector<WebDatabase>& databases,
                         const std::vector<WebMatch>& matches) {
  json list = json::array();
  for (const WebMatch& match : matches) {
    // The database number is used unchecked, so the vector must be the one the matches were
    // numbered against.
    list.push_back(json{{"dictionary", databases[match.database].name}, {"word", match.word}});
  }
  return dumped(json{{"query", word}, {"strategy", strategy}, {"matches", std::move(list)}});
}

std::string entries_json(std::string_view word, std::string_view strategy, bool full_text,
                         const std::vector<WebDatabase>& databases,
                         const std::vector<WebEntry>& entries) {
  json list = json::array();
  for (const WebEntry& entry : entries) {
    list.push_back(entry_object(word, full_text, databases[entry.database], entry));
  }
  return dumped(json{{"query", word}, {"strategy", strategy}, {"entries", std::move(list)}});
}

std::string error_json(int status, std::string_view message) {
  return dumped(json{{"error", json{{"status", status}, {"message", message}}}});
}

}  // namespace navu::dictd
