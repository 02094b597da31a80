// SPDX-License-Identifier: MIT
#include "dictd/library.h"

#include <algorithm>
#include <ctime>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <memory>
#include <string>
#include <unordered_set>

#include "dict/entry_sink.h"
#include "dict/format.h"
#include "dict/reader.h"
#include "dict/search_context.h"
#include "dict/word_list.h"
#include "dictd/entry_text.h"
#include "dict/headword_walk.h"
#include "dictd/key_rule.h"
#include "utf8/converter.h"
#include "utf8/cp932_map.h"
#include "utf8/dictionary_file.h"
#include "utf8/piece_text.h"

namespace navu::dictd {
namespace {

// Reads that follow the index to a few entries take small bites: a seek
// to an entry then costs a page or few, not a whole block.
constexpr std::size_t kEntryRead = 16 * 1024;
// A look-up on its caller's thread that takes longer than this is told of
// (set_caller_watch), well before its deadline.
constexpr auto kHandOver = std::chrono::milliseconds(50);

// Look-ups under way at once, and full-text scans under way at once.
const std::size_t kLookupThreads =
    std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 8);
// Scans go into a lane of their own, apart from the look-ups.
constexpr std::size_t kScanThreads = 2;

// Collects the entries of a full-text scan as definitions or matches.
class ScanSink final : public EntrySink {
 public:
  ScanSink(Converter* from_shift_jis, std::size_t limit, std::vector<MatchEntry>* matches,
           std::size_t database)
      : from_shift_jis_(from_shift_jis), limit_(limit), matches_(matches), database_(database) {}

  void header(std::string_view) override {}
  bool line(LineKind kind, std::string_view text) override {
    if (kind != LineKind::kHeadword) return true;
    // Keys are compared as Shift_JIS and converted only once they are accepted. A key seen before
    // is passed over before the limit is tested, so a full list ends the scan only when a new key
    // turns up.
    std::string_view key = headword_key(text);
    if (seen_.contains(std::string(key))) return true;
    if (matches_->size() >= limit_) return false;
    seen_.emplace(key);
    matches_->push_back({database_, as_utf8(from_shift_jis_, key)});
    return true;
  }

 private:
  Converter* from_shift_jis_;
  std::size_t limit_;
  std::vector<MatchEntry>* matches_;
  std::size_t database_;
  std::unordered_set<std::string> seen_;
};

KeyRule rule_for(const Request& request) {
  if (request.kind == Request::Kind::kDefine) return KeyRule::kCaseless;
  switch (request.strategy) {
    case Strategy::kPrefix:
      return KeyRule::kCaselessPrefix;
    case Strategy::kFuzzy:
      return KeyRule::kFuzzy;
    case Strategy::kFuzzyPrefix:
      return KeyRule::kFuzzyPrefix;
    case Strategy::kLev:
      return KeyRule::kNearby;
    default:
      return KeyRule::kCaseless;
  }
}

struct Hit {
  std::int64_t offset;
  std::string key;  // Shift_JIS
};

// The headword lines whose keys match, in file order, as a scan meets
// them and as the index offers them: for matches each key once, for
// definitions every entry, up to the limit.
class HitCollector final : public HeadwordVisitor {
 public:
  HitCollector(KeyRule rule, std::string_view word, std::size_t limit, bool distinct)
      : rule_(rule), word_(word), limit_(limit), distinct_(distinct) {}

  // False once the limit is reached and another match comes.
  bool consider(std::int64_t offset, std::string_view key) {
    if (!key_matches_rule(rule_, word_, key)) return true;
    // The order of the tests matters. With distinct keys and a limit of 2, the matching keys a, b,
    // b, c give two hits: the second b is passed over, and c returns false and ends the walk.
    if (distinct_ && seen_.contains(std::string(key))) return true;
    if (hits.size() >= limit_) return false;
    if (distinct_) seen_.emplace(key);
    hits.push_back({offset, std::string(key)});
    return true;
  }

  bool headword(std::int64_t offset, std::string_view text) override {
    return consider(offset, key_of(headword_text(text)));
  }

  std::vector<Hit> hits;

 private:
  KeyRule rule_;
  // A view, not a copy: the word must outlive the collector.
  std::string_view word_;
  std::size_t limit_;
  bool distinct_;
  std::unordered_set<std::string> seen_;
};

// Reads the entry whose headword line begins at `offset` into a
// definition, with its offset in the file's own bytes when `offsets`.
// False when no headword line with that key is there.
bool read_entry(TextFile* file, const Hit& hit, Converter* from_shift_jis, bool offsets,
                TextEncoding read_as, Definition* definition) {
  char buffer[kLineBufferSize];
  Piece piece;
  if (!seek_text_file(file, hit.offset) || !read_piece(file, buffer, &piece)) return false;
  std::string_view text = piece.text();
  if (!is_headword_line(text)) return false;
  // The index keeps keys in their characters' own codes.
  std::string key(headword_key(text));
  use_own_codes(key.data(), key.size());
  if (key != hit.key) return false;
  definition->word = as_utf8(from_shift_jis, hit.key);
  // The reader's offsets count the text it reads, which for a dictionary
  // read converted is not the file's.
  definition->offset = offsets ? origin_of(file, hit.offset) : hit.offset;
  // A character that a piece's end cuts goes whole to the next line.
  PieceText pieces(from_shift_jis, read_as);
  auto add = [&](std::string_view line) {
    PieceLink link;
    definition->lines.push_back(pieces.piece(line, &link));
    definition->links.push_back({link.begin, link.end});
  };
  add(text);
  while (read_piece(file, buffer, &piece)) {
    text = piece.text();
    if (ends_entry(text)) break;
    add(text);
  }
  return true;
}

std::string utc_time(std::chrono::system_clock::time_point when) {
  const std::time_t t = std::chrono::system_clock::to_time_t(when);
  // gmtime_r fills a structure of the caller's own, while gmtime would share one among the
  // threads.
  std::tm parts{};
  ::gmtime_r(&t, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &parts);
  return text;
}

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
    case Strategy::kLev:
      settings.fuzzy = true;
      break;
  }
  return settings;
}

// Tells which requests get the scan lane and the scan deadline. A definition is a look-up whatever
// its strategy says, in keeping with rule_for.
bool scans_whole_files(const Request& request) {
  return request.kind == Request::Kind::kMatch &&
         (request.strategy == Strategy::kText || request.strategy == Strategy::kFuzzyText);
}

std::optional<TextEncoding> open_dictionary_file(const DatabaseFile& database, TextFile* file,
                                                 ReadHooks hooks, bool own_codes) {
  OpenOptions options;
  options.encoding = database.encoding;
  options.own_codes = own_codes;
  options.hooks = hooks;
  const OpenedDictionary opened = open_dictionary_text(file, database.path.c_str(), options);
  if (opened.problem != DictionaryProblem::kNone) return std::nullopt;
  return opened.encoding;
}

// What one database's part of a request found. A part that comes back
// after its deadline writes here all the same: the part is shared.
struct DictionaryLibrary::Part {
  // Stays false when the file did not open or its preamble could not be read; run_part then looks
  // for no entries.
  bool usable = false;      // the file could be read as a dictionary
  std::string description;  // UTF-8; empty: the one known from the start
  std::vector<Definition> definitions;
  std::vector<MatchEntry> matches;
  std::vector<std::string> lines;
};

// One database: its file, its index (null without indexes), and how many
// of its parts are out past their deadline. Shared by the shelves that
// hold it, and by the requests under way on them.
struct DictionaryLibrary::Database {
  DatabaseFile file;
  std::shared_ptr<IndexKeeper::Entry> index;
  std::shared_ptr<StuckCount> stuck;
  // How its problems are known in the log.
  std::string file_problem() const { return file.name + " " + file.path + " file"; }
  std::string read_problem() const { return file.name + " " + file.path + " read"; }
};

// The databases served at one moment: the list, and what the library
// keeps of each.
struct DictionaryLibrary::Shelf final : DatabaseList {
  std::vector<std::shared_ptr<const Database>> records;
};

DictionaryLibrary::DictionaryLibrary(std::vector<DatabaseFile> databases, Reporter report)
    : DictionaryLibrary(std::move(databases), LibrarySettings{}, std::move(report)) {}

DictionaryLibrary::DictionaryLibrary(std::vector<DatabaseFile> databases,
                                     LibrarySettings settings, Reporter report)
    : settings_(settings),
      report_(std::move(report)),
      problems_(report_),
      pool_(kLookupThreads, kScanThreads) {
  if (settings_.index) {
    keeper_ = std::make_unique<IndexKeeper>(report_);
  }
  auto shelf = std::make_shared<Shelf>();
  for (DatabaseFile& file : databases) {
    shelf->databases.push_back(file);
    shelf->records.push_back(make_database(std::move(file), nullptr));
  }
  shelf_ = std::move(shelf);
  if (keeper_ != nullptr) keeper_->start();
}

DictionaryLibrary::~DictionaryLibrary() {
  // Tasks in the pool use keeper_, so the pool is stopped before the keeper is destroyed.
  pool_.stop();
  keeper_.reset();
}

void DictionaryLibrary::abandon() { pool_.stop(); }

std::shared_ptr<const DictionaryLibrary::Database> DictionaryLibrary::make_database(
    DatabaseFile file, const std::shared_ptr<const Database>& kept) {
  auto database = std::make_shared<Database>();
  database->file = std::move(file);
  if (kept != nullptr) {
    database->index = kept->index;
    database->stuck = kept->stuck;
  } else {
    if (keeper_ != nullptr) {
      database->index = keeper_->add(database->file.name, database->file.path,
                                     [file = database->file](TextFile* text) {
                                       return open_dictionary_file(file, text).has_value();
                                     });
    }
    database->stuck = std::make_shared<StuckCount>(0);
  }
  return database;
}

std::shared_ptr<const DictionaryLibrary::Shelf> DictionaryLibrary::shelf() const {
  std::lock_guard<std::mutex> lock(shelf_mutex_);
  return shelf_;
}

std::shared_ptr<const DictionaryLibrary::Shelf> DictionaryLibrary::shelf_for(
    const Request& request) const {
  if (request.list != nullptr) {
    if (auto own = std::dynamic_pointer_cast<const Shelf>(request.list)) return own;
  }
  return shelf();
}

Databases DictionaryLibrary::databases() const { return shelf(); }

std::string DictionaryLibrary::reload(std::vector<DatabaseFile> fresh) {
  const std::shared_ptr<const Shelf> old = shelf();
  auto next = std::make_shared<Shelf>();
  std::vector<std::string> added;
  std::vector<std::string> indexed_anew;
  std::vector<bool> still(old->records.size(), false);
  for (DatabaseFile& file : fresh) {
    std::shared_ptr<const Database> kept;
    for (std::size_t i = 0; i < old->records.size(); ++i) {
      const DatabaseFile& was = old->records[i]->file;
      if (!still[i] && was.name == file.name && was.path == file.path &&
          was.encoding == file.encoding) {
        kept = old->records[i];
        still[i] = true;
        break;
      }
    }
    (kept != nullptr ? indexed_anew : added).push_back(file.name);
    next->databases.push_back(file);
    next->records.push_back(make_database(std::move(file), kept));
    if (kept == nullptr || keeper_ == nullptr) continue;
    // A file changed since it was indexed is indexed anew now, queries or
    // not; one that did not is kept as it is.
    const FileIdentity now = identify_file(kept->file.path);
    const std::shared_ptr<const BuiltIndex> built = keeper_->current(*kept->index);
    if (built != nullptr && built->identity == now) {
      indexed_anew.pop_back();
    } else {
      keeper_->notice(kept->index, now);
    }
  }
  if (keeper_ == nullptr) indexed_anew.clear();
  std::vector<std::string> dropped;
  for (std::size_t i = 0; i < old->records.size(); ++i) {
    if (!still[i]) dropped.push_back(old->records[i]->file.name);
  }
  const std::size_t count = next->records.size();
  {
    std::lock_guard<std::mutex> lock(shelf_mutex_);
    shelf_ = std::move(next);
  }
  auto names = [](const std::vector<std::string>& list) {
    std::string out;
    for (const std::string& name : list) out += (out.empty() ? "" : ", ") + name;
    return out;
  };
  std::string line = "dictionaries reloaded: " + std::to_string(count) +
                     (count == 1 ? " database" : " databases");
  if (added.empty() && dropped.empty() && indexed_anew.empty()) return line + ", none changed";
  if (!added.empty()) line += "; added " + names(added);
  if (!dropped.empty()) line += "; dropped " + names(dropped);
  if (!indexed_anew.empty()) line += "; changed, indexed anew: " + names(indexed_anew);
  return line;
}

bool DictionaryLibrary::wait_until_indexed(std::chrono::milliseconds wait) {
  if (keeper_ == nullptr) return false;
  const auto until = std::chrono::steady_clock::now() + wait;
  for (;;) {
    bool ready = true;
    const std::shared_ptr<const Shelf> now_served = shelf();
    for (const auto& database : now_served->records) {
      const FileIdentity now = identify_file(database->file.path);
      auto built = keeper_->current(*database->index);
      ready = built != nullptr && built->index != nullptr && built->identity == now;
      if (!ready) {
        keeper_->notice(database->index, now);
        break;
      }
    }
    if (ready) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

IndexState DictionaryLibrary::index_state(const Database& database) const {
  IndexState state;
  if (keeper_ == nullptr) return state;
  auto built = keeper_->current(*database.index);
  if (built != nullptr && built->index != nullptr &&
      built->identity == identify_file(database.file.path)) {
    state.ready = true;
    state.headwords = built->index->size();
  }
  return state;
}

std::vector<std::string> DictionaryLibrary::index_lines(const Database& database, bool one_line) {
  const DatabaseFile& db = database.file;
  std::string state;
  if (keeper_ == nullptr) {
    state = "no index (switched off); look-ups read the file";
  } else {
    const FileIdentity now = identify_file(db.path);
    auto built = keeper_->current(*database.index);
    if (built != nullptr && built->identity == now && built->index != nullptr) {
      state = "index ready, " + std::to_string(built->index->size()) + " headwords, built " +
              utc_time(built->built_at) + " in " + std::to_string(built->took.count()) + " ms";
    } else if (built != nullptr && built->identity == now) {
      state = "no index (the file cannot be indexed); look-ups read the file";
    } else {
      state = "index being built; look-ups read the file meanwhile";
    }
  }
  if (one_line) return {db.name + ": " + state};
  state[0] = static_cast<char>(state[0] - 'a' + 'A');
  return {state + "."};
}

void DictionaryLibrary::run_part(const Database& served, std::size_t index,
                                 const Request& request, std::size_t limit, Part* part) {
  const DatabaseFile& database = served.file;
  Converter* from_shift_jis = thread_converter(Encoding::kUtf8, Encoding::kShiftJis);
  if (from_shift_jis == nullptr) {
    report_("cannot convert between CP932 and UTF-8");
    return;
  }
  const FileIdentity identity = identify_file(database.path);
  if (request.kind == Request::Kind::kShowServer) {
    part->lines = index_lines(served, true);
    return;
  }
  // One file state per thread, kept: its block is large.
  thread_local std::unique_ptr<TextFile> kept_file = std::make_unique<TextFile>();
  TextFile* const file = kept_file.get();
  struct Closer {
    TextFile* file;
    ~Closer() { close_text_file(file); }
  } closer{file};
  const bool headwords = (request.kind == Request::Kind::kDefine ||
                          request.kind == Request::Kind::kMatch) &&
                         !scans_whole_files(request);
  std::shared_ptr<const BuiltIndex> built =
      keeper_ != nullptr && headwords ? keeper_->current(*served.index) : nullptr;
  bool indexed = built != nullptr && built->index != nullptr && built->identity == identity;
  if (keeper_ != nullptr && headwords && !indexed) keeper_->notice(served.index, identity);
  if (indexed) {
    // The index knows the file as it is now, its description included.
    part->usable = true;
    problems_.over(served.file_problem(), database.name + ": " + database.path + " can be read again");
    part->description = as_utf8(from_shift_jis, built->description);
    std::string word = request.word;
    const bool own_codes = use_own_codes_in_word(word.data(), word.size());
    answer_headwords(served, index, request, word, own_codes, limit, built.get(), file, part);
    return;
  }

  std::vector<std::string> preamble;
  // Nothing but a regular file is opened: opening a FIFO, say, could wait
  // for ever.
  bool open = identity.regular && open_dictionary_file(database, file).has_value();
  if (open) part->usable = read_preamble(file, &preamble);
  if (!part->usable) {
    problems_.met(served.file_problem(),
                  database.name + ": " + database.path +
                      (open                                   ? " holds no dictionary now"
                       : identity.exists && !identity.regular ? " is no regular file now"
                                                              : " cannot be opened now"));
  } else {
    problems_.over(served.file_problem(), database.name + ": " + database.path + " can be read again");
    part->description = as_utf8(from_shift_jis, description_of(preamble, ""));
  }

  switch (request.kind) {
    case Request::Kind::kShowDatabases:
    case Request::Kind::kShowServer:
      return;
    case Request::Kind::kShowInfo:
      for (const std::string& line : preamble) part->lines.push_back(as_utf8(from_shift_jis, line));
      if (!part->lines.empty()) part->lines.emplace_back();
      part->lines.push_back("Database: " + database.name);
      part->lines.push_back("File: " + database.path);
      if (open) {
        part->lines.push_back("Size: " + std::to_string(identity.size) + " bytes");
        for (std::string& line : index_lines(served, false)) part->lines.push_back(std::move(line));
      } else {
        part->lines.push_back("The file cannot be opened now.");
      }
      return;
    case Request::Kind::kDefine:
    case Request::Kind::kMatch:
      break;
  }
  if (!part->usable) return;
  std::string word = request.word;  // the reader's word node points into it
  // In its characters' own codes, as the index keeps keys; where one of them
  // has other codes, a Shift_JIS file is read in own codes too.
  const bool own_codes = use_own_codes_in_word(word.data(), word.size());

  if (scans_whole_files(request)) {
    // The scan reads the file from its start: open it again rather than
    // seek back, so the reader starts from a fresh file state.
    close_text_file(file);
    if (!open_dictionary_file(database, file, {}, own_codes)) return;
    const Settings settings = settings_for(request.strategy);
    ScanSink sink(from_shift_jis, limit, &part->matches, index);
    WordNode node;
    node.word = word.data();
    node.length = word.size();
    SearchContext context{&settings, nullptr, &sink, nullptr, true};
    scan_dictionary(context, &node, database.path, file);
    return;
  }
  answer_headwords(served, index, request, word, own_codes, limit, nullptr, file, part);
}

void DictionaryLibrary::answer_headwords(const Database& served, std::size_t index,
                                         const Request& request, const std::string& word,
                                         bool own_codes, std::size_t limit,
                                         const BuiltIndex* built, TextFile* file, Part* part) {
  const DatabaseFile& database = served.file;
  Converter* from_shift_jis = thread_converter(Encoding::kUtf8, Encoding::kShiftJis);

  const bool define = request.kind == Request::Kind::kDefine;
  const KeyRule rule = rule_for(request);
  bool indexed = built != nullptr;
  std::optional<TextEncoding> read_as;
  for (int attempt = 0; attempt < 2; ++attempt) {
    HitCollector collector(rule, word, limit, !define);
    if (indexed) {
      const HeadwordIndex& headwords = *built->index;
      const HeadwordIndex::Candidates candidates = headwords.candidates(rule, word);
      if (candidates.all) {
        for (std::size_t i = 0; i < headwords.size(); ++i) {
          if (!collector.consider(headwords.offset(i), headwords.key(i))) break;
        }
      } else {
        for (std::uint32_t i : candidates.ordinals) {
          if (!collector.consider(headwords.offset(i), headwords.key(i))) break;
        }
      }
      if (define) {
        // Entries are read in small bites from where the index points, by
        // reads: mapping the whole file for a few pages costs more, and
        // its unmapping stops every thread of the server for a moment.
        close_text_file(file);
        ReadHooks hooks;
        hooks.largest_read = kEntryRead;
        hooks.in_place = false;
        read_as = open_dictionary_file(database, file, hooks);
        if (!read_as) return;
        // The file that opened must be the one indexed.
        if (!(identify_file(database.path) == built->identity)) {
          indexed = false;
          continue;
        }
      }
    } else {
      close_text_file(file);
      read_as = open_dictionary_file(database, file, {}, own_codes);
      if (!read_as) return;
      walk_headwords(file, &collector);
    }
    if (!define) {
      for (const Hit& hit : collector.hits) {
        part->matches.push_back({index, as_utf8(from_shift_jis, hit.key)});
      }
      return;
    }
    bool consistent = true;
    for (const Hit& hit : collector.hits) {
      Definition definition;
      definition.database = index;
      if (!read_entry(file, hit, from_shift_jis, request.offsets, *read_as, &definition)) {
        consistent = false;  // the file is not what was indexed: scan it
        break;
      }
      part->definitions.push_back(std::move(definition));
    }
    if (consistent || !indexed) return;
    part->definitions.clear();
    indexed = false;
  }
}

// A look-up on its caller's thread: whether the caller was told that it
// holds the thread, and whether it is back.
struct CallerHold {
  // Guards both flags, and is held while the caller is told, so that the two messages cannot
  // overtake each other.
  std::mutex mutex;
  bool held = false;
  bool back = false;
};

// One request under way: its answer so far. A part that hangs past its
// deadline is left behind: the run goes on from the next database in a new
// generation, and whatever the old one still finds is dropped.
struct DictionaryLibrary::Run {
  std::shared_ptr<const Shelf> shelf;  // the databases it is carried out on
  Request request;
  std::function<void(Answer)> done;
  std::chrono::milliseconds deadline{0};
  SearchPool::Lane lane = SearchPool::Lane::kLookup;
  std::mutex mutex;
  Answer answer;
  // Raised by one at each missed deadline. A thread that carries an older number has lost the run
  // and must add nothing more.
  unsigned generation = 0;
  // Set by the finish that hands the answer over; done is not called a second time.
  bool finished = false;
};

std::shared_ptr<DictionaryLibrary::Run> DictionaryLibrary::start_run(
    const Request& request, std::function<void(Answer)> done) {
  auto run = std::make_shared<Run>();
  run->shelf = shelf_for(request);
  run->request = request;
  run->done = std::move(done);
  // Places beyond the list name nothing.
  const std::size_t count = run->shelf->records.size();
  std::erase_if(run->request.databases, [count](std::size_t index) { return index >= count; });
  run->answer.descriptions.resize(count);
  for (std::size_t index : run->request.databases) {
    run->answer.descriptions[index] = run->shelf->records[index]->file.description;
  }
  if (request.kind == Request::Kind::kShowDatabases) {
    run->answer.indexes.resize(count);
    for (std::size_t index : run->request.databases) {
      run->answer.indexes[index] = index_state(*run->shelf->records[index]);
    }
  }
  const bool scan = scans_whole_files(request);
  run->deadline = scan ? settings_.scan_deadline : settings_.read_deadline;
  run->lane = scan ? SearchPool::Lane::kScan : SearchPool::Lane::kLookup;
  return run;
}

void DictionaryLibrary::submit(const Request& request, std::function<void(Answer)> done) {
  hand_to_pool(start_run(request, std::move(done)));
}

// Saves a look-up the way through the pool. done may run on this thread before the call returns,
// or on another one if a deadline passes; a full-text scan goes to the pool in any case.
void DictionaryLibrary::answer_here(const Request& request, std::function<void(Answer)> done) {
  std::shared_ptr<Run> run = start_run(request, std::move(done));
  if (run->lane == SearchPool::Lane::kLookup) {
    go_on(run, 0, 0, true);
  } else {
    hand_to_pool(run);
  }
}

void DictionaryLibrary::hand_to_pool(const std::shared_ptr<Run>& run) {
  // When the pool takes no more work the run is finished at once, with the descriptions known from
  // the start, so that the caller still gets its answer.
  if (!pool_.submit(run->lane, [this, run]() { go_on(run, 0, 0); })) finish(run, 0);
}

void DictionaryLibrary::set_caller_watch(std::function<const CallerHeld*()> current) {
  caller_watch_ = std::move(current);
}

Answer DictionaryLibrary::run(const Request& request) {
  std::promise<Answer> promise;
  std::future<Answer> answer = promise.get_future();
  // A promise can be set once, which fits finish: it calls done for the first valid caller and for
  // no later one.
  submit(request, [&promise](Answer found) { promise.set_value(std::move(found)); });
  return answer.get();
}

void DictionaryLibrary::finish(const std::shared_ptr<Run>& run, unsigned generation) {
  Answer answer;
  {
    std::lock_guard<std::mutex> lock(run->mutex);
    // The generation keeps out a thread whose deadline has passed, and the flag keeps out a second
    // call within the same generation.
    if (run->finished || run->generation != generation) return;
    run->finished = true;
    answer = std::move(run->answer);
  }
  // Called after the lock is released, so that the caller's function does not run with the run's
  // mutex held.
  run->done(std::move(answer));
}

void DictionaryLibrary::go_on(const std::shared_ptr<Run>& run, std::size_t from,
                              unsigned generation, bool on_caller) {
  const Request& request = run->request;
  const bool define = request.kind == Request::Kind::kDefine;
  const bool search = define || request.kind == Request::Kind::kMatch;
  for (std::size_t at = from; at < request.databases.size(); ++at) {
    const std::size_t index = request.databases[at];
    const Database& served = *run->shelf->records[index];
    const DatabaseFile& database = served.file;
    std::size_t before;
    {
      std::lock_guard<std::mutex> lock(run->mutex);
      if (run->generation != generation) return;
      before = define ? run->answer.definitions.size() : run->answer.matches.size();
    }
    if (SearchPool::stuck(*served.stuck)) {
      problems_.met(served.read_problem(),
                    database.name + ": " + database.path +
                        " is still not read from an earlier request: left out of the answers");
      std::lock_guard<std::mutex> lock(run->mutex);
      run->answer.unavailable.push_back(index);
      continue;
    }
    const std::size_t limit = request.limit > before ? request.limit - before : 0;
    auto part = std::make_shared<Part>();
    {
      // Past the deadline, the run goes on without this part.
      SearchPool::Watch watch(&pool_, served.stuck, run->deadline, [this, run, at, generation]() {
        const Database& late = *run->shelf->records[run->request.databases[at]];
        {
          std::lock_guard<std::mutex> lock(run->mutex);
          if (run->finished || run->generation != generation) return;
          ++run->generation;
          run->answer.unavailable.push_back(run->request.databases[at]);
          if (run->request.kind == Request::Kind::kShowInfo) {
            run->answer.lines = {"Database: " + late.file.name, "File: " + late.file.path,
                                 "The file cannot be read now."};
          }
        }
        problems_.met(late.read_problem(),
                      late.file.name + ": " + late.file.path + " could not be read within " +
                          std::to_string(
                              std::chrono::duration_cast<std::chrono::seconds>(run->deadline)
                                  .count()) +
                          " s: left out of this answer");
        const unsigned next = generation + 1;
        if (!pool_.submit(run->lane, [this, run, at, next]() { go_on(run, at + 1, next); })) {
          finish(run, next);
        }
      });
      // On the caller's thread, one that takes a while is told of early,
      // so that its owner can go on without it meanwhile.
      std::shared_ptr<CallerHold> hold;
      std::optional<SearchPool::Watch> hand_over;
      const CallerHeld* caller_held = on_caller && caller_watch_ ? caller_watch_() : nullptr;
      if (caller_held != nullptr) {
        hold = std::make_shared<CallerHold>();
        hand_over.emplace(&pool_, kHandOver,
                          [hold, caller_held]() {
                            std::lock_guard<std::mutex> lock(hold->mutex);
                            if (hold->back) return;
                            hold->held = true;
                            (*caller_held)(true);
                          },
                          SearchPool::Watch::CallOnly{});
      }
      run_part(served, index, request, limit, part.get());
      if (hold) {
        hand_over.reset();
        std::lock_guard<std::mutex> lock(hold->mutex);
        hold->back = true;
        if (hold->held) (*caller_held)(false);
      }
    }
    // Read, late or not: once no part on it is out, the database is back.
    if (!SearchPool::stuck(*served.stuck)) {
      problems_.over(served.read_problem(),
                     database.name + ": " + database.path + " is read in time again");
    }
    std::size_t after;
    {
      std::lock_guard<std::mutex> lock(run->mutex);
      if (run->generation != generation) return;
      Answer& answer = run->answer;
      if (!part->description.empty()) answer.descriptions[index] = part->description;
      for (std::string& line : part->lines) answer.lines.push_back(std::move(line));
      for (Definition& definition : part->definitions) {
        answer.definitions.push_back(std::move(definition));
      }
      for (MatchEntry& match : part->matches) answer.matches.push_back(std::move(match));
      after = define ? answer.definitions.size() : answer.matches.size();
    }
    if (request.first_with_match && after > before) break;
    if (search && after >= request.limit) break;
  }
  finish(run, generation);
}

}  // namespace navu::dictd
