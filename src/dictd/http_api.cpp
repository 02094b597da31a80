// SPDX-License-Identifier: MIT
#include "dictd/http_api.h"

#include <algorithm>
#include <set>
#include <utility>

#include "dictd/http_page.h"
#include "dictd/http_target.h"
#include "dictd/tokenizer.h"
#include "utf8/converter.h"
#include "utf8/search_word.h"

namespace navu::dictd {
namespace {

// Turns a web request's method and target into a whole HTTP response, either JSON or an HTML page.
// answer_http takes the list of databases once, into Served, and the later steps work from that
// list, so database indexes keep their meaning until the response is built. read_search checks the
// parameters and fills Search, or fills Refusal, which the API routes give as JSON and the page
// shows as a message. A checked search goes to Library through run_match or run_define; the latter
// calls the former first unless the strategy is exact.
constexpr char kJson[] = "application/json; charset=utf-8";

HttpResponse json_response(int status, std::string body) {
  HttpResponse response;
  response.status = status;
  response.content_type = kJson;
  response.body = std::move(body);
  response.headers.emplace_back("Cache-Control", "no-store");
  return response;
}

HttpResponse error_response(int status, std::string_view message) {
  return json_response(status, error_json(status, message));
}

// The databases one request is answered from: the list served when it
// came, and the same as the web shows them.
struct Served {
  // A reference: the caller's HttpSetup must outlive this object, which answer_http keeps as a
  // local.
  const HttpSetup& setup;
  // Position i here and in `databases` below is the same database. Requests carry these positions,
  // so they must go out with this very list.
  Databases list;
  std::vector<WebDatabase> databases;
};

Served served_now(const HttpSetup& setup, Library* library) {
  Served served{setup, library->databases(), {}};
  // An empty list stands in for a missing one, so the loop below and later requests have a list to
  // work with.
  if (served.list == nullptr) served.list = std::make_shared<DatabaseList>();
  for (const DatabaseFile& database : served.list->databases) {
    served.databases.push_back({database.name, database.description, database.path});
  }
  return served;
}

// A search as the target asks for it, checked.
struct Search {
  std::string word;      // UTF-8
  // The word as sent to the library; `word` is what the answer repeats to the client.
  std::string shift_jis;
  // Lower case, and set even when no such strategy exists, so that a refusal can quote it.
  std::string strategy_name;
  Strategy strategy = kDefaultStrategy;
  // Ascending positions in Served::databases, without repeats, built from `chosen`.
  std::vector<std::size_t> databases;
  std::vector<bool> chosen;  // per database
};

struct Refusal {
  int status = 0;
  std::string message;
};

// Ignores ASCII case by folding only the asked name, so it relies on the table's names being lower
// case. The result points into kStrategies, or is null for an unknown name.
const StrategyInfo* strategy_named(std::string_view name) {
  const std::string lower = lower_ascii(name);
  for (const StrategyInfo& info : kStrategies) {
    if (lower == info.name) return &info;
  }
  return nullptr;
}

const char* default_strategy_name() {
  for (const StrategyInfo& info : kStrategies) {
    if (info.strategy == kDefaultStrategy) return info.name;
  }
  return "fuzzy";
}

// Reads q, strategy and db; false with *refusal when they cannot be used.
bool read_search(const Served& served, const HttpTarget& target, Search* search,
                 Refusal* refusal) {
  const std::vector<std::string> strategies = param_values(target, "strategy");
  // The last value wins, and an empty one counts as absent: strategy=prefix&strategy=lev gives
  // lev, strategy= gives the default.
  search->strategy_name = strategies.empty() || strategies.back().empty()
                              ? default_strategy_name()
                              : lower_ascii(strategies.back());
  // A null result is acted on only after the databases are read, so the page can still show the
  // ticked ones. An unknown database (404) is therefore reported before an unknown strategy (400).
  const StrategyInfo* info = strategy_named(search->strategy_name);
  search->chosen.assign(served.databases.size(), false);
  bool every = true;
  for (const std::string& name : param_values(target, "db")) {
    // "*" and empty names are skipped, not added: db=* alone leaves `every` true, while
    // db=*&db=wave searches wave only.
    if (name == "*" || name.empty()) continue;
    every = false;
    const std::string lower = lower_ascii(name);
    auto found = std::find_if(served.databases.begin(), served.databases.end(),
                              [&](const WebDatabase& d) { return d.name == lower; });
    if (found == served.databases.end()) {
      *refusal = {404, "no database \"" + name + "\": /api/databases lists them"};
      return false;
    }
    search->chosen[static_cast<std::size_t>(found - served.databases.begin())] = true;
  }
  if (every) search->chosen.assign(served.databases.size(), true);
  // Going through the flags removes repeats and restores the served order: with wave at 0 and misc
  // at 1, db=misc&db=wave&db=misc gives {0, 1}.
  search->databases.clear();
  for (std::size_t i = 0; i < search->chosen.size(); ++i) {
    if (search->chosen[i]) search->databases.push_back(i);
  }
  if (info == nullptr) {
    *refusal = {400, "no strategy \"" + search->strategy_name +
                         "\": exact, prefix, fuzzy, fuzzyprefix, text, fuzzytext or lev"};
    return false;
  }
  search->strategy = info->strategy;
  const std::vector<std::string> words = param_values(target, "q");
  search->word = words.empty() ? "" : words.back();
  if (search->word.empty()) {
    *refusal = {400, "no word to look up: give it as q"};
    return false;
  }
  if (search->word.find('\0') != std::string::npos) {
    *refusal = {400, "the word holds a NUL"};
    return false;
  }
  // Counts octets, not characters: キ takes three in UTF-8, so 682 of them (2046 octets) pass and
  // 683 (2049) do not. Exactly 2048 octets is still accepted.
  if (search->word.size() > kLongestWebWord) {
    *refusal = {414, "the word is longer than " + std::to_string(kLongestWebWord) + " octets"};
    return false;
  }
  Converter* converter = thread_converter(Encoding::kShiftJis, Encoding::kUtf8);
  // Nothing is wrong with the request here, hence a 503 and not a 400.
  if (converter == nullptr) {
    *refusal = {503, "the server cannot convert words now"};
    return false;
  }
  // A character CP932 cannot hold is kept, as the DICT side keeps it: a
  // dictionary stored in UTF-8 may hold it.
  const WordConversion conversion = convert_search_word(converter, search->word,
                                                        &search->shift_jis, Unrepresentable::kKeep);
  if (conversion.status != WordStatus::kConverted) {
    *refusal = {400, "the word is not valid UTF-8"};
    return false;
  }
  return true;
}

std::vector<WebMatch> run_match(const Served& served, Library* library, const Search& search) {
  Request request;
  request.kind = Request::Kind::kMatch;
  request.list = served.list;
  request.databases = search.databases;
  request.strategy = search.strategy;
  request.word = search.shift_jis;
  request.limit = served.setup.max_matches;
  std::vector<WebMatch> matches;
  // The loop keeps the temporary Answer alive until it ends, so the words can be moved out of it.
  for (MatchEntry& match : library->run(request).matches) {
    matches.push_back({match.database, std::move(match.word)});
  }
  return matches;
}

// The entries for the search: an exact one is one DEFINE; any other
// strategy finds the keys first and defines each of them, as DICT
// clients do.
std::vector<WebEntry> run_define(const Served& served, Library* library, const Search& search) {
  std::vector<WebEntry> entries;
  auto define = [&](const std::vector<std::size_t>& databases, const std::string& shift_jis) {
    Request request;
    request.kind = Request::Kind::kDefine;
    request.list = served.list;
    request.databases = databases;
    request.strategy = Strategy::kExact;
    request.word = shift_jis;
    // Only the room left is asked for: with a maximum of 200 and 198 entries kept, the next
    // request is limited to 2.
    request.limit = served.setup.max_definitions - entries.size();
    request.offsets = true;
    for (const Definition& definition : library->run(request).definitions) {
      entries.push_back(web_entry(definition, served.setup.links));
    }
  };
  if (search.strategy == Strategy::kExact) {
    define(search.databases, search.shift_jis);
    return entries;
  }
  // Keys that differ only in ASCII case may find the same entries: each
  // (database, key) is defined once, and each entry kept once.
  std::set<std::pair<std::size_t, std::string>> defined;
  // Entries are the same when the database, the headword text and all body lines agree; links and
  // offsets are not compared.
  std::set<std::pair<std::size_t, std::vector<std::string>>> kept;
  Converter* converter = thread_converter(Encoding::kShiftJis, Encoding::kUtf8);
  for (const WebMatch& match : run_match(served, library, search)) {
    // Besides ending the work early, this keeps the subtraction in `define` from wrapping round,
    // as the sizes are unsigned.
    if (entries.size() >= served.setup.max_definitions) break;
    // When "CPU" and then "cpu" come from database 0, both fold to (0, "cpu"), so the second is
    // skipped without a request.
    if (!defined.emplace(match.database, lower_ascii(match.word)).second) continue;
    std::string key;
    // Matches come back in UTF-8 but requests carry Shift_JIS. A key that fails to convert is
    // passed over and the rest are still defined.
    if (convert_search_word(converter, match.word, &key, Unrepresentable::kKeep).status !=
        WordStatus::kConverted) {
      continue;
    }
    // Entries from here on are those the next call appends; the ones before are already known to
    // differ.
    const std::size_t before = entries.size();
    define({match.database}, key);
    // Drop what an earlier key brought already.
    std::vector<WebEntry> fresh;
    for (std::size_t i = before; i < entries.size(); ++i) {
      std::vector<std::string> lines = {entries[i].headword.text};
      for (const WebLine& line : entries[i].body) lines.push_back(line.text);
      if (kept.emplace(entries[i].database, std::move(lines)).second) {
        fresh.push_back(std::move(entries[i]));
      }
    }
    // Cuts off both the repeats and the moved-from entries, then the new ones go back in the order
    // found. Repeats thus take no room from the maximum.
    entries.resize(before);
    for (WebEntry& entry : fresh) entries.push_back(std::move(entry));
  }
  return entries;
}

// The databases as they are now: their titles, and their indexes.
HttpResponse answer_databases(const Served& served, Library* library) {
  Request request;
  request.kind = Request::Kind::kShowDatabases;
  request.list = served.list;
  // Every position is asked for in order, so element i of the answer belongs to database i.
  for (std::size_t i = 0; i < served.databases.size(); ++i) request.databases.push_back(i);
  const Answer answer = library->run(request);
  std::vector<WebDatabase> databases = served.databases;
  for (std::size_t i = 0; i < databases.size(); ++i) {
    // The answer may be shorter than the list or hold an empty title; the description from the
    // list then stays.
    if (i < answer.descriptions.size() && !answer.descriptions[i].empty()) {
      databases[i].title = answer.descriptions[i];
    }
    if (i < answer.indexes.size()) {
      databases[i].index_ready = answer.indexes[i].ready;
      databases[i].headwords = answer.indexes[i].headwords;
    }
  }
  return json_response(200, databases_json(databases));
}

bool full_text(Strategy strategy) {
  return strategy == Strategy::kText || strategy == Strategy::kFuzzyText;
}

HttpResponse page_response(int status, std::string html) {
  HttpResponse response;
  response.status = status;
  response.content_type = "text/html; charset=utf-8";
  response.body = std::move(html);
  response.headers.emplace_back("Content-Security-Policy", page_security_policy());
  // The address of a results page holds the word looked up, and this keeps browsers from passing
  // it on to sites reached from there.
  response.headers.emplace_back("Referrer-Policy", "no-referrer");
  // Unlike the no-store of the JSON answers, this lets a browser keep the page but makes it ask
  // again before using it.
  response.headers.emplace_back("Cache-Control", "no-cache");
  return response;
}

HttpResponse answer_page(const Served& served, Library* library, const HttpTarget& target) {
  PageView view;
  view.chosen.assign(served.databases.size(), true);
  // Only a target with no q at all gets the bare form; "/?q=" goes on to read_search and is
  // refused with 400.
  if (param_values(target, "q").empty()) return page_response(200, render_page(served.databases, view));
  Search search;
  Refusal refusal;
  view.searched = true;
  const bool ok = read_search(served, target, &search, &refusal);
  // Copied before `ok` is tested, so that a refused search still shows what was read of it.
  // read_search leaves `word` empty when it refuses over a database or strategy.
  view.word = search.word;
  if (!search.strategy_name.empty()) view.strategy = search.strategy_name;
  if (!search.chosen.empty()) view.chosen = search.chosen;
  if (!ok) {
    view.message = refusal.message;
    return page_response(refusal.status, render_page(served.databases, view));
  }
  view.entries = run_define(served, library, search);
  return page_response(200, render_page(served.databases, view));
}

}  // namespace

// Takes the last strategy, as read_search does, so both judge a request alike. The path and the
// word are not looked at, and an undecodable target, an unknown strategy or none gives false.
bool http_request_scans(std::string_view target_text) {
  HttpTarget target;
  if (!parse_http_target(target_text, &target)) return false;
  const std::vector<std::string> strategies = param_values(target, "strategy");
  if (strategies.empty()) return false;
  const StrategyInfo* info = strategy_named(strategies.back());
  return info != nullptr && full_text(info->strategy);
}

HttpResponse answer_http(const HttpSetup& setup, Library* library, std::string_view method,
                         std::string_view target_text) {
  // Comes before the target is parsed, so DELETE on any path is 405, never 404 or 400.
  if (method != "GET" && method != "HEAD") {
    HttpResponse response = error_response(405, "only GET and HEAD are served");
    // HTTP requires a 405 to name the methods that are allowed.
    response.headers.emplace_back("Allow", "GET, HEAD");
    return response;
  }
  HttpTarget target;
  if (!parse_http_target(target_text, &target)) {
    return error_response(400, "the request target cannot be decoded");
  }
  const Served served = served_now(setup, library);
  if (target.path == "/") return answer_page(served, library, target);
  if (target.path == "/api/databases") return answer_databases(served, library);
  const bool match = target.path == "/api/match";
  // Unknown paths are turned away before the parameters are read, so a bad q cannot change their
  // 404.
  if (!match && target.path != "/api/define") return error_response(404, "no such page");
  Search search;
  Refusal refusal;
  if (!read_search(served, target, &search, &refusal)) {
    return error_response(refusal.status, refusal.message);
  }
  if (match) {
    return json_response(200, matches_json(search.word, search.strategy_name, served.databases,
                                           run_match(served, library, search)));
  }
  return json_response(200, entries_json(search.word, search.strategy_name,
                                          full_text(search.strategy), served.databases,
                                          run_define(served, library, search)));
}

}  // namespace navu::dictd
