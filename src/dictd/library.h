// SPDX-License-Identifier: MIT
// The library of dictionaries behind the protocol: carries out a session's
// requests with navu's reader. Every request looks at the files it needs
// afresh, so a dictionary replaced on disk is seen at once; one that
// cannot be opened, or is no regular file now, is reported and holds no
// match. Safe to use from several threads at once.
//
// Headword look-ups (exact, prefix, fuzzy, fuzzyprefix, lev) go through each
// database's headword index once it is built for the file as it is now,
// and scan the file's headword lines until then, with the same check of
// every key and the same answers. Full-text strategies scan the file with
// the reader, on threads of their own (search_pool.h). Each database's
// part of a request reads under a deadline: a file whose reads hang is
// left out of that answer alone, and out of later ones until it is back.
// Problems with a file are told once each, not once per query
// (problem_log.h).
//
// The databases can be reloaded while requests are under way: a request is
// carried out against the list it was made from (Request::list), whose
// databases stay open until the last such request is done; a database that
// is still served keeps its index, built anew if its file changed.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dict/settings.h"
#include "dictd/databases.h"
#include "dictd/index_keeper.h"
#include "dictd/problem_log.h"
#include "dictd/search_pool.h"
#include "dictd/request.h"
#include "platform/text_file.h"

namespace navu::dictd {

// Where problems with files go (one line, without its line feed). Called
// from the threads requests run on.
using Reporter = std::function<void(std::string_view message)>;

// The reader's settings for a strategy.
Settings settings_for(Strategy strategy);

// Whether the request reads whole files (the full-text strategies): such
// requests are run apart from the others, which an index answers.
bool scans_whole_files(const Request& request);

// Opens a database's dictionary file for reading from its start, in the
// encoding told for it or that its bytes tell: the one place where the
// library opens one. With `own_codes`, a Shift_JIS file is read with its
// characters in their own codes (utf8/own_code_source.h), for a word that
// holds a character with other codes. Returns the encoding it is read
// in; nothing when it cannot be opened.
std::optional<TextEncoding> open_dictionary_file(const DatabaseFile& database, TextFile* file,
                                                 ReadHooks hooks = {}, bool own_codes = false);

struct LibrarySettings {
  bool index = true;    // build headword indexes (off: every look-up scans)
  // The longest wait for one database's part of a request: headword
  // look-ups read a few entries, full-text scans the whole file.
  std::chrono::milliseconds read_deadline{10000};
  std::chrono::milliseconds scan_deadline{60000};
};

class DictionaryLibrary final : public Library {
 public:
  DictionaryLibrary(std::vector<DatabaseFile> databases, Reporter report);
  DictionaryLibrary(std::vector<DatabaseFile> databases, LibrarySettings settings,
                    Reporter report);
  ~DictionaryLibrary();

  // The databases served now.
  Databases databases() const override;

  // Serves `fresh` from now on: databases new to the list are indexed,
  // those no longer in it dropped once no request uses them, and those
  // kept keep their indexes (a file changed is indexed anew). Returns a
  // line for the log that tells what changed.
  std::string reload(std::vector<DatabaseFile> fresh);
  // Carries out the request on the library's threads and calls `done`
  // with the answer (on one of them, or at once when the library has
  // stopped).
  void submit(const Request& request, std::function<void(Answer)> done);
  // The same, but a look-up is carried out on the calling thread, which
  // saves handing it to another thread and back; a full-text scan still
  // goes to its own threads. `done` is called on the calling thread, or,
  // when a read there hangs past its deadline, on another one: the answer
  // leaves that database out and does not wait for the read.
  void answer_here(const Request& request, std::function<void(Answer)> done);
  // For the owner of the threads that call answer_here: `current()` is
  // asked on the calling thread, as a look-up starts there, where that
  // thread reports (null: nowhere). Through it, `held(true)` is called (on
  // another thread) when the look-up has held its calling thread for a
  // while, so that the owner can put another in its place, and
  // `held(false)` once that thread is back. Set before any request.
  using CallerHeld = std::function<void(bool held)>;
  void set_caller_watch(std::function<const CallerHeld*()> current);
  // The same as submit, waiting for the answer.
  Answer run(const Request& request) override;

  // True once every database has an index of its file as it is now; waits
  // at most `wait` for that (for tests and benchmarks).
  bool wait_until_indexed(std::chrono::milliseconds wait);

  // The server is going down for good: every request under way returns
  // now, without the parts still reading.
  void abandon();

 private:
  struct Database;
  struct Shelf;
  struct Part;
  struct Run;
  std::shared_ptr<const Shelf> shelf() const;
  // The shelf a request was made against: its own list, or the one now.
  std::shared_ptr<const Shelf> shelf_for(const Request& request) const;
  std::shared_ptr<const Database> make_database(DatabaseFile file,
                                                const std::shared_ptr<const Database>& kept);
  std::shared_ptr<Run> start_run(const Request& request, std::function<void(Answer)> done);
  // Carries out the run on its lane's threads (at once, without its
  // parts, when the library has stopped).
  void hand_to_pool(const std::shared_ptr<Run>& run);
  // Carries out the request's parts from database `from` on, unless the
  // run has moved on to a later generation (its part hung); on_caller: on
  // the thread that called answer_here.
  void go_on(const std::shared_ptr<Run>& run, std::size_t from, unsigned generation,
             bool on_caller = false);
  void finish(const std::shared_ptr<Run>& run, unsigned generation);
  // One database's part of a request (the database at `place` in the
  // request's list), on the thread the deadline runs it on.
  void run_part(const Database& database, std::size_t place, const Request& request,
                std::size_t limit, Part* part);
  // Answers a headword look-up for `word` (the request's, in its own
  // codes) from the index (`built`), or by walking the file's headword
  // lines when it is null.
  void answer_headwords(const Database& database, std::size_t place, const Request& request,
                        const std::string& word, bool own_codes, std::size_t limit,
                        const BuiltIndex* built, TextFile* file, Part* part);
  std::vector<std::string> index_lines(const Database& database, bool one_line);
  IndexState index_state(const Database& database) const;

  const LibrarySettings settings_;
  const Reporter report_;
  ProblemLog problems_;
  std::unique_ptr<IndexKeeper> keeper_;  // null without indexes
  SearchPool pool_;
  mutable std::mutex shelf_mutex_;
  std::shared_ptr<const Shelf> shelf_;  // the databases served now
  std::function<const CallerHeld*()> caller_watch_;
};

}  // namespace navu::dictd
