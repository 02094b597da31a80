// SPDX-License-Identifier: MIT
// What a session asks of the dictionaries, and what comes back: the plain
// data that passes between the protocol session (which knows no files) and
// the library of dictionaries (which knows no protocol), and the interface
// the library is reached through. Requests come from several threads at
// once, so an implementation of Library must be safe to call from all of
// them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utf8/detect_encoding.h"

namespace navu::dictd {

// The strategies: how a word is matched against the entries.
enum class Strategy {
  kExact,        // the headword key equals the word, ASCII letters in either case
  kPrefix,       // the key begins with the word, so compared
  kFuzzy,        // equal after folding width, kana and case
  kFuzzyPrefix,  // begins with the word, so folded
  kText,         // the key equals the word, or a line of the entry holds it
  kFuzzyText,    // the same, folded
  kLev,          // within one edit of the word (a character added, dropped,
                 // changed, or two neighbours swapped), so folded
};

struct StrategyInfo {
  const char* name;
  const char* description;
  Strategy strategy;
};

// In SHOW STRAT order.
extern const StrategyInfo kStrategies[7];
constexpr std::size_t kStrategyCount = 7;

// The strategy that "." stands for: the one clients use for suggestions.
constexpr Strategy kDefaultStrategy = Strategy::kFuzzy;

// One database: a dictionary file and what it is called.
struct DatabaseFile {
  std::string name;         // the database name, lower case
  std::string path;         // the file that opened
  std::string description;  // UTF-8, from its preamble when it was loaded
  std::optional<TextEncoding> encoding = std::nullopt;  // told with --encoding; else its bytes tell
  std::string doubt = {};   // what to say of its encoding when it is loaded; empty: nothing
};

// The databases served at one moment, in SHOW DB order. Reloading the
// dictionaries makes a new list; a request is carried out against the list
// it was made from, and the database numbers of the request and of its
// answer are places in that list. The library's own lists hold more.
class DatabaseList {
 public:
  DatabaseList() = default;
  explicit DatabaseList(std::vector<DatabaseFile> files) : databases(std::move(files)) {}
  virtual ~DatabaseList() = default;
  std::vector<DatabaseFile> databases;
};
using Databases = std::shared_ptr<const DatabaseList>;

struct Request {
  enum class Kind { kDefine, kMatch, kShowDatabases, kShowInfo, kShowServer };
  Kind kind = Kind::kDefine;
  Databases list;                      // null: the library's list now
  std::vector<std::size_t> databases;  // places in the list, in order
  bool first_with_match = false;       // "!": stop at the first database that has one
  Strategy strategy = Strategy::kExact;
  std::string word;                    // Shift_JIS
  std::size_t limit = 0;               // most definitions or matches in the answer
  // Definitions: where each one stands in the file, in the file's own bytes
  // (a dictionary that is read converted costs a count to tell).
  bool offsets = false;
};

// Where the word a line refers to with its first "→" (the key that navu /J
// would look up next) lies in the line's text: octets [begin, end). Empty
// when the line refers to nothing.
struct LineLink {
  std::size_t begin = 0;
  std::size_t end = 0;
  bool empty() const { return end <= begin; }
  bool operator==(const LineLink&) const = default;
};

struct Definition {
  std::size_t database = 0;
  std::string word;                // the entry's key, UTF-8
  std::vector<std::string> lines;  // the entry's text, UTF-8, as the file has it
  std::int64_t offset = 0;         // where its headword line begins in the file (if asked)
  std::vector<LineLink> links = {};  // one per line (or none at all: no line refers)
  LineLink link(std::size_t line) const { return line < links.size() ? links[line] : LineLink{}; }
};

struct MatchEntry {
  std::size_t database = 0;
  std::string word;  // a key, UTF-8
};

// Whether a database's headword index answers look-ups now.
struct IndexState {
  bool ready = false;         // an index of the file as it is now
  std::size_t headwords = 0;  // in that index
};

struct Answer {
  // One per database of the list (all of them); filled for those the
  // request used.
  std::vector<std::string> descriptions;
  std::vector<IndexState> indexes;      // kShowDatabases, in the same way
  std::vector<Definition> definitions;  // kDefine
  std::vector<MatchEntry> matches;      // kMatch
  std::vector<std::string> lines;       // kShowInfo, kShowServer
  // Databases whose files could not be read in time: their part is missing.
  std::vector<std::size_t> unavailable;
};

class Library {
 public:
  virtual Answer run(const Request& request) = 0;
  // The databases served now.
  virtual Databases databases() const = 0;

 protected:
  ~Library() = default;
};

}  // namespace navu::dictd
