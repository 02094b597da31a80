// SPDX-License-Identifier: MIT
#include "utf8/run.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dict/dictionary_set.h"
#include "dict/format.h"
#include "dict/headword_walk.h"
#include "dict/reader.h"
#include "dict/search_context.h"
#include "dict/word_list.h"
#include "platform/version.h"
#include "shared/entry_json.h"
#include "utf8/command_line.h"
#include "utf8/completion.h"
#include "utf8/converter.h"
#include "utf8/cp932_map.h"
#include "utf8/dictionary_file.h"
#include "utf8/entry_printer.h"
#include "utf8/interrupt.h"
#include "utf8/pager.h"
#include "utf8/prompt.h"
#include "utf8/search_word.h"
#include "utf8/suggestions.h"
#include "utf8/visible_text.h"

namespace navu {
namespace {

// Tab at the prompt: at most so many headwords, found within so long.
constexpr std::size_t kCompletionCount = 200;
constexpr std::chrono::milliseconds kCompletionTime{300};

// One dictionary of the set, as the path found it.
struct Dictionary {
  std::string file;  // as opened and shown in header lines
  std::string name;
  bool named = true;       // the user asked for it: a problem with it is trouble
  bool unusable = false;   // reported already; not tried again
  bool doubt_told = false;  // the doubt about its encoding was said
};

struct Run {
  TextWriter* out;
  TextWriter* err;
  const Settings* settings = nullptr;
  bool trouble = false;
  std::optional<TextEncoding> encoding;  // told for every dictionary

  // Messages name files and words, which may hold control characters.
  void message(std::string_view text) {
    write_bytes(err, kUtf8ProgramName);
    write_bytes(err, ": ");
    write_bytes(err, visible(text));
    write_bytes(err, "\n");
    flush_writer(err);
  }
  // A problem with a dictionary or list file: shown unless messages are
  // off; trouble (exit status 2) when `counts`.
  void file_problem(std::string_view text, bool counts) {
    if (counts) trouble = true;
    if ((settings->quiet_mask & kQuietMissing) == 0) message(text);
  }
};

std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
  return text;
}

// Adds the dictionary for `name`, or reports that there is none.
void add_named(Run* run, const std::vector<std::string>& path, std::string_view name,
               std::string_view list_folder, bool named, std::vector<Dictionary>* set) {
  if (name.empty()) {
    run->file_problem("an empty dictionary name names no dictionary", named);
    return;
  }
  Location location = locate_dictionary(path, name, list_folder);
  if (!location.found) {
    run->file_problem(describe_not_found(name, location), named);
    return;
  }
  set->push_back({location.file, dictionary_name(location.file), named, false});
}

struct ListReading {
  std::vector<std::string> names;
};

// Callback for read_list_file, with the ListReading passed through `context`. The name is copied,
// so it does not depend on how long the view stays valid. Blank names are dropped, so a list file
// never causes add_named's message about an empty name.
bool collect_listed(void* context, std::string_view name) {
  if (!name.empty()) static_cast<ListReading*>(context)->names.emplace_back(name);
  return true;
}

// Reads all the names first and looks them up afterwards, so a list that fails partway adds
// nothing to the set. Every failure here counts as trouble.
void add_list_file(Run* run, const std::vector<std::string>& path, std::string_view list_name,
                   std::vector<Dictionary>* set) {
  const std::string list(list_name);
  struct stat info;
  if (::stat(list.c_str(), &info) != 0) {
    // Saved at once, because building the message may itself change errno.
    const int error = errno;
    run->file_problem(list + ": cannot read the list file: " +
                          (error == ENOENT ? std::string("no such file") : std::strerror(error)),
                      true);
    return;
  }
  // A directory passes the stat above, so it needs its own test to get a fitting message.
  if (S_ISDIR(info.st_mode)) {
    run->file_problem(list + ": is a directory, not a list file", true);
    return;
  }
  ListReading reading;
  std::unique_ptr<char[]> buffer(new char[kLineBufferSize]);
  // Cleared so that the value saved after a failure cannot stem from an earlier call.
  errno = 0;
  if (!read_list_file(list, buffer.get(), collect_listed, &reading)) {
    const int error = errno;
    run->file_problem(list + ": cannot read the list file: " +
                          (error == EACCES ? std::string("permission denied")
                                           : std::strerror(error)),
                      true);
    return;
  }
  for (const std::string& name : reading.names) {
    // The list file's own folder goes along to the lookup; names from the command line and the
    // standard ones pass an empty folder instead.
    add_named(run, path, name, folder_of(list), true, set);
  }
}

// The dictionaries to search or list, in order: the list file's, the
// named ones, the standard ones; with none of these, every one on the path.
std::vector<Dictionary> dictionary_set(Run* run, const Utf8Options& options,
                                       const std::vector<std::string>& path) {
  std::vector<Dictionary> set;
  const Settings& settings = options.settings;
  if (settings.has_list_file) add_list_file(run, path, settings.list_file_name, &set);
  for (const std::string& name : options.names) add_named(run, path, name, {}, true, &set);
  if (settings.standard_dictionaries) {
    // The standard set is what there is of it: a missing one is mentioned
    // but is no trouble.
    for (const char* const* name = kStandardDictionaries; *name != nullptr; ++name) {
      add_named(run, path, *name, {}, false, &set);
    }
  }
  const bool named_any =
      settings.has_list_file || !options.names.empty() || settings.standard_dictionaries;
  if (!named_any) {
    for (PathDictionary& found : dictionaries_on_path(path)) {
      set.push_back({std::move(found.file), std::move(found.name), false, false});
    }
    if (set.empty()) {
      run->trouble = true;
      run->message("no dictionary found (looked in " + joined(path) +
                   "); name one, or put .DIC files into one of these folders, such as "
                   "~/.local/share/navu");
    }
  } else if (set.empty() && !run->trouble) {
    run->trouble = true;
    run->message("no dictionary to search");
  }
  return set;
}

// Opens a dictionary of the set; reports it the first time it cannot be,
// and says once where its encoding is in doubt. With `own_codes`, a
// Shift_JIS one is read with its characters in their own codes.
bool open_member(Run* run, Dictionary* dictionary, TextFile* file, OpenedDictionary* opened,
                 bool own_codes = false) {
  if (dictionary->unusable) return false;
  OpenOptions options;
  options.encoding = run->encoding;
  options.own_codes = own_codes;
  *opened = open_dictionary_file(file, dictionary->file, options);
  if (opened->problem == DictionaryProblem::kNone ||
      opened->problem == DictionaryProblem::kNotDictionary) {
    const std::string doubt = describe_doubt(opened->decision);
    if (!doubt.empty() && !dictionary->doubt_told) {
      dictionary->doubt_told = true;
      run->file_problem(dictionary->file + ": " + doubt, false);
    }
  }
  if (opened->problem == DictionaryProblem::kNone) return true;
  dictionary->unusable = true;
  run->file_problem(dictionary->file + ": " + describe_problem(*opened), dictionary->named);
  return false;
}

std::string to_utf8(Converter* from_shift_jis, TextEncoding encoding,
                    std::string_view text) {
  std::string converted;
  append_dictionary_text(from_shift_jis, encoding, text, &converted);
  return converted;
}

int list_dictionaries(Run* run, std::vector<Dictionary>* set, bool json,
                      Converter* from_shift_jis) {
  auto file = std::make_unique<TextFile>();
  std::vector<DictionaryRecord> rows;
  for (Dictionary& dictionary : *set) {
    OpenedDictionary opened;
    if (!open_member(run, &dictionary, file.get(), &opened)) continue;
    close_text_file(file.get());
    rows.push_back({dictionary.name, dictionary.file, opened.size,
                    to_utf8(from_shift_jis, opened.encoding, opened.title)});
  }
  if (json) {
    for (const DictionaryRecord& row : rows) {
      write_bytes(run->out, dictionary_as_json(row));
      write_bytes(run->out, "\n");
    }
  } else {
    // Columns: name, file, size, title, each with its control characters
    // shown rather than sent to the terminal.
    for (DictionaryRecord& row : rows) {
      row.name = visible(row.name);
      row.file = visible(row.file);
      row.title = visible(row.title);
    }
    std::size_t name_width = 0, file_width = 0, size_width = 0;
    for (const DictionaryRecord& row : rows) {
      name_width = std::max(name_width, row.name.size());
      file_width = std::max(file_width, row.file.size());
      size_width = std::max(size_width, std::to_string(row.size).size());
    }
    for (const DictionaryRecord& row : rows) {
      const std::string size = std::to_string(row.size);
      std::string line = row.name + std::string(name_width - row.name.size() + 2, ' ') +
                         row.file + std::string(file_width - row.file.size() + 2, ' ') +
                         std::string(size_width - size.size(), ' ') + size + "  " + row.title;
      while (!line.empty() && line.back() == ' ') line.pop_back();
      write_bytes(run->out, line + "\n");
    }
  }
  if (run->trouble) return kExitTrouble;
  return rows.empty() ? kExitNotFound : kExitFound;
}

// What stays the same for every look-up of a run.
struct Searcher {
  Run* run;
  std::vector<Dictionary>* set;
  PrintStyle style;  // json and colour; counting comes with each look-up
  Converter* to_shift_jis;
  Converter* from_shift_jis;
  TextWriter* out;  // the entries (a pager's writer, on a terminal)
  bool live = false;  // on a terminal: each dictionary's entries shown as found
};

struct LookupOutcome {
  bool found = false;
};

// Walks the headwords of every usable dictionary of the set in turn.
template <typename Visit>
void walk_set(Searcher* searcher, const std::atomic<bool>* stop, Visit visit) {
  auto file = std::make_unique<TextFile>();
  for (Dictionary& dictionary : *searcher->set) {
    if (stop->load()) return;
    OpenedDictionary opened;
    if (!open_member(searcher->run, &dictionary, file.get(), &opened)) continue;
    struct Visitor final : HeadwordVisitor {
      Visit* visit;
      TextEncoding encoding;
      bool headword(std::int64_t, std::string_view text) override {
        return (*visit)(key_of(headword_text(text)), encoding);
      }
    } visitor;
    visitor.visit = &visit;
    visitor.encoding = opened.encoding;
    const WalkEnd end = walk_headwords(file.get(), &visitor, stop);
    close_text_file(file.get());
    if (end == WalkEnd::kStopped) return;
  }
}

// Says which headwords are nearest to a word that found nothing.
void suggest(Searcher* searcher, const Utf8Options& options, std::string_view word,
             const std::string& word_utf8) {
  NearestKeys nearest(word, kSuggestionCount);
  walk_set(searcher, &g_interrupted, [&](std::string_view key, TextEncoding encoding) {
    if (nearest.near(key)) nearest.keep(key, to_utf8(searcher->from_shift_jis, encoding, key));
    return true;
  });
  if (g_interrupted.load()) return;
  const std::vector<std::string> keys = nearest.nearest();
  if (keys.empty()) return;
  if (options.json) {
    write_bytes(searcher->out, suggestions_as_json(word_utf8, keys) + "\n");
    return;
  }
  searcher->run->message("nothing found for \"" + word_utf8 + "\"; did you mean: " +
                         joined(keys));
}

// Looks `word_utf8` up (and, with references on, the words the printed
// entries refer to) in every dictionary of the set, under `options`.
LookupOutcome look_up(Searcher* searcher, const Utf8Options& options,
                      const std::string& word_utf8) {
  LookupOutcome outcome;
  Run* run = searcher->run;
  run->settings = &options.settings;
  std::string word;
  const WordConversion conversion = convert_search_word(searcher->to_shift_jis, word_utf8, &word,
                                                        Unrepresentable::kKeep);
  if (conversion.status != WordStatus::kConverted) {
    write_bytes(run->err, describe_word_problem(kUtf8ProgramName, word_utf8, conversion) + "\n");
    flush_writer(run->err);
    run->trouble = true;
    return outcome;
  }
  WordList words;
  if (!start_word_list(&words, word)) {
    run->message("not enough memory for the search word");
    run->trouble = true;
    return outcome;
  }
  PrintStyle style = searcher->style;
  style.count_only = options.count;
  EntryPrinter printer(&options.settings, style, searcher->from_shift_jis, searcher->out);
  SearchContext context{&options.settings, &words, &printer, run->err};
  context.cancel = &g_interrupted;
  auto file = std::make_unique<TextFile>();
  auto follower = style.json && !style.count_only ? std::make_unique<TextFile>() : nullptr;
  std::vector<Dictionary>& set = *searcher->set;
  // Entries found in each dictionary, for the count and the most allowed.
  std::vector<std::size_t> found(set.size(), 0);
  std::vector<bool> searched(set.size(), false);
  // Words in their own codes; one that is the same word as an earlier one
  // in other codes is not looked up again.
  std::set<std::string> looked_up;
  // Lookups may append to the list; `next` is read after each one returns.
  for (WordNode* node = &words.head; node != nullptr && !g_interrupted.load();
       node = node->next) {
    // Where a character of the word has other codes, Shift_JIS
    // dictionaries are read with their characters in their own codes.
    const bool own_codes = use_own_codes_in_word(node->word, node->length);
    const std::string_view node_word(node->word, node->length);
    if (!looked_up.emplace(node_word).second) continue;
    for (std::size_t i = 0; i < set.size() && !g_interrupted.load(); ++i) {
      Dictionary& dictionary = set[i];
      if (options.max_count != 0 && found[i] >= options.max_count) continue;
      OpenedDictionary opened;
      if (!open_member(run, &dictionary, file.get(), &opened, own_codes)) continue;
      searched[i] = true;
      ScanTarget target;
      target.name = dictionary.name;
      target.file = dictionary.file;
      target.encoding = opened.encoding;
      target.reading = file.get();
      target.word = node_word;
      target.is_reference = node != &words.head;
      target.word_utf8 = target.is_reference
                             ? to_utf8(searcher->from_shift_jis, opened.encoding, node_word)
                             : word_utf8;
      if (follower != nullptr) {
        OpenOptions same;
        same.encoding = run->encoding;
        same.own_codes = own_codes;
        OpenedDictionary again = open_dictionary_file(follower.get(), dictionary.file, same);
        if (again.problem == DictionaryProblem::kNone) target.follower = follower.get();
      }
      printer.begin(&target, options.max_count == 0 ? 0 : options.max_count - found[i]);
      const int scanned = scan_dictionary(context, node, dictionary.file, file.get());
      printer.end();
      found[i] += printer.entries();
      if (searcher->live) flush_writer(searcher->out);
      close_text_file(file.get());
      if (follower != nullptr) close_text_file(follower.get());
      if (scanned != 0) {
        dictionary.unusable = true;
        run->file_problem(dictionary.file + ": could not be searched (out of memory, or no "
                                            "longer a dictionary)",
                          true);
      }
    }
  }
  release_word_list(&words);
  outcome.found = printer.printed();
  if (options.count && !g_interrupted.load()) {
    for (std::size_t i = 0; i < set.size(); ++i) {
      if (!searched[i]) continue;
      if (options.json) {
        write_bytes(searcher->out,
                    count_as_json({set[i].name, set[i].file, word_utf8, found[i]}) + "\n");
      } else if ((options.settings.quiet_mask & kQuietHeader) != 0) {
        write_bytes(searcher->out, std::to_string(found[i]) + "\n");
      } else {
        write_bytes(searcher->out, set[i].name + ":" + std::to_string(found[i]) + "\n");
      }
    }
  }
  // What was printed goes first, so that a suggestion on standard error
  // follows it.
  flush_writer(searcher->out);
  const bool quiet = (options.settings.quiet_mask & (kQuietHeader | kQuietMissing)) != 0;
  if (!outcome.found && options.suggest && !quiet && !g_interrupted.load()) {
    suggest(searcher, options, word, word_utf8);
    flush_writer(searcher->out);
  }
  return outcome;
}

// Completions for the prompt: the headwords that begin with `typed`.
Completions complete(Searcher* searcher, const std::string& typed) {
  Completions completions;
  std::string prefix;
  const WordConversion conversion =
      convert_search_word(searcher->to_shift_jis, typed, &prefix, Unrepresentable::kKeep);
  if (conversion.status != WordStatus::kConverted) return completions;
  PrefixCompletions kept(prefix, kCompletionCount,
                         PrefixCompletions::Clock::now() + kCompletionTime);
  walk_set(searcher, &g_interrupted, [&](std::string_view key, TextEncoding encoding) {
    if (kept.wants(key)) {
      std::string shown = to_utf8(searcher->from_shift_jis, encoding, key);
      if (shown.starts_with(typed)) kept.keep(key, std::move(shown));
    }
    return !kept.done();
  });
  completions.texts = kept.texts();
  completions.more = kept.cut_short();
  return completions;
}

// The words of standard input, one a line, each looked up in turn.
void look_up_lines(Searcher* searcher, const Utf8Options& options, FILE* input,
                   LookupOutcome* any) {
  char* line = nullptr;
  std::size_t room = 0;
  for (;;) {
    const ssize_t length = ::getline(&line, &room, input);
    if (length < 0 || g_interrupted.load()) break;
    std::string word(line, static_cast<std::size_t>(length));
    while (!word.empty() && (word.back() == '\n' || word.back() == '\r')) word.pop_back();
    if (word.empty()) continue;
    if (look_up(searcher, options, word).found) any->found = true;
  }
  std::free(line);
}

}  // namespace

int run_navu_utf8(int argc, const char* const* argv, const Utf8Environment& environment,
                  TextWriter* out, TextWriter* err) {
  Utf8Options options;
  std::string error;
  Run run{out, err, &options.settings, false, std::nullopt};
  const Utf8Command command =
      parse_utf8_command_line(argc, argv, environment.option_variable, &options, &error);
  switch (command) {
    case Utf8Command::kHelp:
      write_bytes(out, utf8_usage_text());
      return kExitFound;
    case Utf8Command::kVersion:
      write_bytes(out, std::string(kUtf8ProgramName) + " " + kVersion + "\n");
      return kExitFound;
    case Utf8Command::kError:
      run.message(error);
      return kExitTrouble;
    case Utf8Command::kSearch:
    case Utf8Command::kList:
      break;
  }

  Converter to_shift_jis;
  Converter from_shift_jis;
  if (!open_converter(&to_shift_jis, Encoding::kShiftJis, Encoding::kUtf8) ||
      !open_converter(&from_shift_jis, Encoding::kUtf8, Encoding::kShiftJis)) {
    close_converter(&to_shift_jis);
    run.message("this system cannot convert between CP932 and UTF-8");
    return kExitTrouble;
  }
  PrintStyle style;
  style.json = options.json;
  const bool colour_refused = environment.no_color != nullptr && environment.no_color[0] != '\0';
  style.color = !options.json && (options.color == ColorChoice::kAlways ||
                                  (options.color == ColorChoice::kAuto &&
                                   environment.output_is_terminal && !colour_refused));
  auto finish = [&](int status) {
    close_converter(&to_shift_jis);
    close_converter(&from_shift_jis);
    return status;
  };

  // The word first: one that cannot be looked up is the only message.
  if (command == Utf8Command::kSearch && options.has_word) {
    std::string word;
    const WordConversion conversion =
        convert_search_word(&to_shift_jis, options.word, &word, Unrepresentable::kKeep);
    if (conversion.status != WordStatus::kConverted) {
      write_bytes(err, describe_word_problem(kUtf8ProgramName, options.word, conversion) + "\n");
      return finish(kExitTrouble);
    }
  }
  run.encoding = options.encoding;
  const std::vector<std::string> path =
      dictionary_path(environment.path, options.path, options.only_path);
  if (options.only_path && path.empty()) {
    run.message(std::string("--only-path leaves no folder to look in: give some with --path "
                            "or NAVUPATH (see ") + kUtf8ProgramName + " --help)");
    return finish(kExitTrouble);
  }
  std::vector<Dictionary> set = dictionary_set(&run, options, path);
  if (command == Utf8Command::kList) {
    return finish(list_dictionaries(&run, &set, options.json, &from_shift_jis));
  }
  if (set.empty()) return finish(kExitTrouble);

  // On a terminal, long answers go through a pager.
  std::unique_ptr<Pager> pager;
  if (environment.output_is_terminal && options.pager) {
    std::string command_line = pager_command(environment.navu_pager, environment.pager);
    if (!command_line.empty()) {
      pager = std::make_unique<Pager>(environment.output_fd, std::move(command_line),
                                      environment.lines, environment.columns);
    }
  }
  Searcher searcher{&run, &set, style, &to_shift_jis, &from_shift_jis,
                    pager != nullptr ? pager->writer() : out, environment.output_is_terminal};
  auto answered = [&]() {
    if (pager != nullptr) pager->finish();
  };
  LookupOutcome any;
  if (options.has_word || !environment.input_is_terminal) {
    // Ctrl-C while a pager shows the answer ends the look-up and leaves the
    // terminal to the pager until it is left.
    if (pager != nullptr) catch_interrupts(Repeat::kKills);
    if (options.has_word) {
      any = look_up(&searcher, options, options.word);
    } else {
      look_up_lines(&searcher, options, environment.input, &any);
    }
    answered();
  } else {
    PromptSetup setup;
    setup.in = environment.input;
    setup.out = environment.output_is_terminal ? stdout : stderr;
    setup.history = environment.history_file;
    PromptCalls calls;
    calls.look_up = [&](const std::string& word, const Utf8Options& mode) {
      if (look_up(&searcher, mode, word).found) any.found = true;
      // A Ctrl-C while the pager shows a whole answer is the pager's.
      const bool abandoned = g_interrupted.load();
      answered();
      return abandoned;
    };
    calls.complete = [&](const std::string& typed, const Utf8Options&) {
      return complete(&searcher, typed);
    };
    std::string why;
    if (run_prompt(options, setup, calls, &why)) {
      // Leaving the prompt ends the run well, whatever the words found.
      g_interrupted.store(false);
      return finish(kExitFound);
    }
    // Without libedit, the lines typed are words all the same.
    run.message("no prompt (" + why + "): each line typed is looked up");
    look_up_lines(&searcher, options, environment.input, &any);
    answered();
  }
  if (g_interrupted.load()) return finish(kExitInterrupted);
  if (run.trouble) return finish(kExitTrouble);
  return finish(any.found ? kExitFound : kExitNotFound);
}

}  // namespace navu
