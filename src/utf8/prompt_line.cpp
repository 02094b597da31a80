// SPDX-License-Identifier: MIT
#include "utf8/prompt_line.h"

#include <vector>

namespace navu {
namespace {

// A typed line becomes either a word to look up or a change of the search mode, and the mode can
// be put into words for the prompt. read_prompt_line() trims the line, takes it as a word unless
// it begins with "/" or "-", and otherwise runs it through the command-line parser on a copy of
// the current mode. The copy replaces the mode only when nothing but search options changed, so a
// mistaken line leaves the mode as it was.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// Whether the options differ in anything but the search options.
bool beyond_search_options(const Utf8Options& a, const Utf8Options& b) {
  const Settings& x = a.settings;
  const Settings& y = b.settings;
  return x.standard_dictionaries != y.standard_dictionaries ||
         x.has_list_file != y.has_list_file || x.list_file_name != y.list_file_name ||
         a.names != b.names || a.list_dictionaries != b.list_dictionaries || a.json != b.json ||
         a.color != b.color || a.path != b.path || a.only_path != b.only_path ||
         a.pager != b.pager;
}

}  // namespace

PromptLine read_prompt_line(std::string_view line, const Utf8Options& start, Utf8Options* mode) {
  PromptLine read;
  line = trimmed(line);
  if (line.empty()) return read;
  if (line.front() != '/' && line.front() != '-') {
    read.kind = PromptLine::Kind::kWord;
    // The whole line is one word, inner blanks included: "ice cream" is looked up as it stands.
    read.word = line;
    return read;
  }
  if (line == "/") {
    *mode = start;
    read.kind = PromptLine::Kind::kOptions;
    return read;
  }
  // The first entry stands where a program's own name does in argv.
  std::vector<std::string> parts{"navu-utf8"};
  for (std::size_t at = 0; at < line.size();) {
    const std::size_t end = std::min(line.find_first_of(" \t", at), line.size());
    // Runs of blanks give no empty parts: in "-a  cat" the second blank is met with end equal to
    // at and is passed over.
    if (end > at) parts.emplace_back(line.substr(at, end - at));
    at = end + 1;
  }
  // Filled only when `parts` is complete, because adding to that vector could move the strings
  // these pointers refer to.
  std::vector<const char*> argv;
  for (const std::string& part : parts) argv.push_back(part.c_str());
  Utf8Options changed = *mode;
  // Cleared so that has_word afterwards tells whether this very line brought a word.
  changed.has_word = false;
  changed.word.clear();
  std::string error;
  switch (parse_utf8_command_line(static_cast<int>(argv.size()), argv.data(), nullptr, &changed,
                                  &error)) {
    case Utf8Command::kHelp:
      read.kind = PromptLine::Kind::kHelp;
      return read;
    case Utf8Command::kError:
      read.kind = PromptLine::Kind::kMistake;
      read.error = error;
      return read;
    case Utf8Command::kList:
    case Utf8Command::kVersion:
    case Utf8Command::kSearch:
      break;
  }
  // A list file's name would point into the parts, which go now; that is
  // among what cannot change here.
  if (beyond_search_options(changed, *mode)) {
    read.kind = PromptLine::Kind::kMistake;
    read.error =
        "only the search options change here (-a, -t, -z, -j, -q, -s, -c, -m, --no-suggest "
        "and the old forms /A, /T, /Z, /J, /S); \"/\" alone brings back those the run began "
        "with";
    return read;
  }
  // Options followed by a word do both: "-a cat" looks up "cat", and the changed options stay for
  // the lines after it.
  read.kind = changed.has_word ? PromptLine::Kind::kWord : PromptLine::Kind::kOptions;
  read.word = changed.word;
  // The word belongs to this line alone and must not stay in the mode.
  changed.has_word = false;
  changed.word.clear();
  *mode = changed;
  return read;
}

// Names the way of matching first, then what is switched on besides, so there is always some text:
// fuzzy and prefix with full text and a limit of 5 give "fuzzy prefix, full text, at most 5". A
// limit of 0 is not named.
std::string mode_name(const Utf8Options& mode) {
  const Settings& s = mode.settings;
  std::string name;
  auto add = [&name](const std::string& part) { name += (name.empty() ? "" : ", ") + part; };
  if (s.fuzzy && s.prefix_match) {
    add("fuzzy prefix");
  } else if (s.fuzzy) {
    add("fuzzy");
  } else if (s.prefix_match) {
    add("prefix");
  } else {
    add("exact");
  }
  if (s.full_text) add("full text");
  if (s.follow_references) add("references");
  if (mode.count) add("count");
  if (mode.max_count != 0) add("at most " + std::to_string(mode.max_count));
  return name;
}

// Lists the same options as the mistake message in read_prompt_line(); a change to one calls for
// the same change to the other.
std::string prompt_help_text() {
  return "Type a word to look it up in the mode the prompt names; Tab completes a\n"
         "headword, Up and Down go through the words typed before, Ctrl-C abandons a\n"
         "look-up, Ctrl-D leaves.\n"
         "A line beginning with \"/\" or \"-\" changes the search options from then on:\n"
         "  -a, /A  prefix      -z, /Z  fuzzy       -t, /T  full text\n"
         "  -j, /J  references  -q      no headers  -s      no messages\n"
         "  -c      count       -m NUM  at most NUM entries a dictionary\n"
         "  --no-suggest        no suggestions for words not found\n"
         "\"/Z-\" (any old-form letter and \"-\") switches one off; \"/\" alone goes back to\n"
         "the options given on the command line. A word may follow the options.\n";
}

}  // namespace navu
