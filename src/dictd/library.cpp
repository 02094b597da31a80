#include "dictd/library.h"

#include <sys/stat.h>

#include <memory>
#include <string>
#include <unordered_set>

#include "dict/entry_sink.h"
#include "dict/reader.h"
#include "dict/search_context.h"
#include "dict/word_list.h"
#include "dictd/entry_text.h"
#include "platform/text_file.h"
#include "utf8/converter.h"
#include "utf8/dictionary_file.h"

namespace navu::dictd {
namespace {

// Collects whole entries as definitions, up to the limit.
class DefinitionSink final : public EntrySink {
 public:
  DefinitionSink(Converter* from_shift_jis, bool links, std::size_t limit,
                 std::vector<Definition>* definitions)
      : from_shift_jis_(from_shift_jis), links_(links), limit_(limit), definitions_(definitions) {}

  void start(std::size_t database) { database_ = database; }
  bool full() const { return definitions_->size() >= limit_; }

  void header(std::string_view) override {}
  bool line(LineKind kind, std::string_view text) override {
    if (kind == LineKind::kHeadword) {
      if (full()) return false;
      Definition definition;
      definition.database = database_;
      definition.word = as_utf8(from_shift_jis_, headword_key(text));
      definitions_->push_back(std::move(definition));
    }
    if (definitions_->empty()) return false;  // a body line comes after a headword line
    definitions_->back().lines.push_back(entry_line_as_utf8(from_shift_jis_, text, links_));
    return true;
  }

 private:
  Converter* from_shift_jis_;
  bool links_;
  std::size_t limit_;
  std::vector<Definition>* definitions_;
  std::size_t database_ = 0;
};

// Collects the keys of the matching entries, each once per database, up to
// the limit.
class MatchSink final : public EntrySink {
 public:
  MatchSink(Converter* from_shift_jis, std::size_t limit, std::vector<MatchEntry>* matches)
      : from_shift_jis_(from_shift_jis), limit_(limit), matches_(matches) {}

  void start(std::size_t database) {
    database_ = database;
    seen_.clear();
  }
  bool full() const { return matches_->size() >= limit_; }

  void header(std::string_view) override {}
  bool line(LineKind kind, std::string_view text) override {
    if (kind != LineKind::kHeadword) return true;
    std::string_view key = headword_key(text);
    if (seen_.contains(std::string(key))) return true;
    if (full()) return false;
    seen_.emplace(key);
    matches_->push_back({database_, as_utf8(from_shift_jis_, key)});
    return true;
  }

 private:
  Converter* from_shift_jis_;
  std::size_t limit_;
  std::vector<MatchEntry>* matches_;
  std::size_t database_ = 0;
  std::unordered_set<std::string> seen_;
};

// One dictionary file, open for one request.
struct OpenDictionary {
  std::unique_ptr<TextFile> file = std::make_unique<TextFile>();
  std::vector<std::string> preamble;
  bool open = false;
  bool is_dictionary = false;

  ~OpenDictionary() {
    if (open) close_text_file(file.get());
  }
};

}  // namespace

Settings settings_for(Strategy strategy) {
  Settings settings;
  settings.quiet_mask = kQuietHeader | kQuietMissing;
  switch (strategy) {
    case Strategy::kExact:
      break;
    case Strategy::kPrefix:
      settings.prefix_match = true;
      break;
    case Strategy::kFuzzy:
      settings.fuzzy = true;
      break;
    case Strategy::kFuzzyPrefix:
      settings.fuzzy = true;
      settings.prefix_match = true;
      break;
    case Strategy::kText:
      settings.full_text = true;
      break;
    case Strategy::kFuzzyText:
      settings.fuzzy = true;
      settings.full_text = true;
      break;
  }
  return settings;
}

DictionaryLibrary::DictionaryLibrary(std::vector<DatabaseFile> databases, bool links,
                                     Reporter report)
    : databases_(std::move(databases)), links_(links), report_(std::move(report)) {}

Answer DictionaryLibrary::run(const Request& request) {
  Answer answer;
  answer.descriptions.resize(databases_.size());
  Converter from_shift_jis;
  if (!open_converter(&from_shift_jis, Encoding::kUtf8, Encoding::kShiftJis)) {
    report_("cannot convert between CP932 and UTF-8");
    return answer;
  }
  const Settings settings = settings_for(request.strategy);
  DefinitionSink definitions(&from_shift_jis, links_, request.limit, &answer.definitions);
  MatchSink matches(&from_shift_jis, request.limit, &answer.matches);
  std::string word = request.word;  // the reader's word node points into it

  for (std::size_t index : request.databases) {
    const DatabaseFile& database = databases_[index];
    OpenDictionary dictionary;
    dictionary.open = open_dictionary_text(dictionary.file.get(), database.path.c_str());
    if (dictionary.open) {
      dictionary.is_dictionary = read_preamble(dictionary.file.get(), &dictionary.preamble);
    }
    if (!dictionary.open || !dictionary.is_dictionary) {
      report_(database.name + ": " + database.path +
              (dictionary.open ? " holds no dictionary now" : " cannot be opened now"));
      answer.descriptions[index] = database.description;
    } else {
      answer.descriptions[index] = as_utf8(&from_shift_jis, description_of(dictionary.preamble,
                                                                           database.description));
      if (answer.descriptions[index].empty()) answer.descriptions[index] = database.description;
    }

    if (request.kind == Request::Kind::kShowDatabases) continue;
    if (request.kind == Request::Kind::kShowInfo) {
      for (const std::string& line : dictionary.preamble) {
        answer.lines.push_back(as_utf8(&from_shift_jis, line));
      }
      if (!answer.lines.empty()) answer.lines.emplace_back();
      answer.lines.push_back("Database: " + database.name);
      answer.lines.push_back("File: " + database.path);
      struct stat status;
      if (dictionary.open && ::stat(database.path.c_str(), &status) == 0) {
        answer.lines.push_back("Size: " + std::to_string(status.st_size) + " bytes");
      } else {
        answer.lines.push_back("The file cannot be opened now.");
      }
      continue;
    }
    if (!dictionary.is_dictionary) continue;
    // The scan reads the file from its start: open it again rather than
    // seek back, so the reader starts from a fresh file state.
    close_text_file(dictionary.file.get());
    dictionary.open = open_dictionary_text(dictionary.file.get(), database.path.c_str());
    if (!dictionary.open) continue;

    const bool define = request.kind == Request::Kind::kDefine;
    const std::size_t before = define ? answer.definitions.size() : answer.matches.size();
    EntrySink* sink = &matches;
    if (define) {
      definitions.start(index);
      sink = &definitions;
    } else {
      matches.start(index);
    }
    WordNode node;
    node.word = word.data();
    node.length = word.size();
    SearchContext context{&settings, nullptr, sink, nullptr, true};
    scan_dictionary(context, &node, database.path, dictionary.file.get());

    const std::size_t after = define ? answer.definitions.size() : answer.matches.size();
    if (request.first_with_match && after > before) break;
    if (define ? definitions.full() : matches.full()) break;
  }
  close_converter(&from_shift_jis);
  return answer;
}

}  // namespace navu::dictd
