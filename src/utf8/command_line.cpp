// SPDX-License-Identifier: MIT
#include "utf8/command_line.h"

#include <getopt.h>

#include <cstring>
#include <string_view>

#include "cli/options.h"
#include "platform/version.h"

namespace navu {
namespace {

// Turns the program's arguments, together with a string of old option letters, into a filled
// Utf8Options and a Utf8Command saying what to do with it, and builds the help text. getopt_long
// walks the arguments in their written order, and State sorts what is not an option into the
// search word and dictionary names. Errors do not stop the walk: the first message is kept until
// the end, where help and version take precedence over it. The values here start at 256 so that no
// long-only option can equal a short option's character in the shared switch.
enum LongOnly { kStandard = 256, kColor, kJson, kEncoding, kPath, kOnlyPath, kNoSuggest, kNoPager };

// The leading "-" makes getopt_long hand over each non-option argument in place, as result 1. The
// ":" behind it makes a missing value come back as ':' rather than '?', which refusal relies on. A
// ":" after a letter means that the option needs a value.
constexpr char kShortOptions[] = "-:atzjqsf:d:lcm:hV";

// An option with a short form carries that letter as its value, so both spellings reach the same
// case in the switch. The flag pointer stays null, otherwise getopt_long would return 0 instead of
// the value. The all-null entry must stay last: getopt_long and the loops over this table stop
// there.
constexpr option kLongOptions[] = {
    {"prefix", no_argument, nullptr, 'a'},
    {"full-text", no_argument, nullptr, 't'},
    {"fuzzy", no_argument, nullptr, 'z'},
    {"follow-references", no_argument, nullptr, 'j'},
    {"standard", no_argument, nullptr, kStandard},
    {"quiet", no_argument, nullptr, 'q'},
    {"no-messages", no_argument, nullptr, 's'},
    {"list-file", required_argument, nullptr, 'f'},
    {"dictionary", required_argument, nullptr, 'd'},
    {"list-dictionaries", no_argument, nullptr, 'l'},
    {"color", optional_argument, nullptr, kColor},
    {"json", no_argument, nullptr, kJson},
    {"encoding", required_argument, nullptr, kEncoding},
    {"count", no_argument, nullptr, 'c'},
    {"max-count", required_argument, nullptr, 'm'},
    {"path", required_argument, nullptr, kPath},
    {"only-path", no_argument, nullptr, kOnlyPath},
    {"no-suggest", no_argument, nullptr, kNoSuggest},
    {"no-pager", no_argument, nullptr, kNoPager},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

constexpr char kSeeHelp[] = " (see navu-utf8 --help)";

// The option's name as the user wrote it: "-x", or "--name" without a value.
std::string written_name(const char* argument, int short_option) {
  // "--max-count=x" gives "--max-count"; without "=", find returns npos and the whole text is
  // taken. An abbreviation stays as typed. In a group such as "-cm" only the refused letter is
  // named, "-m".
  std::string_view text = argument;
  if (text.substr(0, 2) == "--") return std::string(text.substr(0, text.find('=')));
  return std::string("-") + static_cast<char>(short_option);
}

// Lets refusal tell a known option that was misused from an unknown one. Returns null when no
// entry has the value.
const option* long_option_for(int value) {
  for (const option* o = kLongOptions; o->name != nullptr; ++o) {
    if (o->val == value) return o;
  }
  return nullptr;
}

// The message for what getopt_long refused. `argument` is the argument it
// was reading.
std::string refusal(int result, int short_option, const char* argument) {
  // The argument is null when the first one is a group such as "-xq" with an unknown x: optind
  // only moves from 0 to 1, so the caller arrives at index 0. The empty text then leads to the
  // short-option message, which needs no argument text.
  std::string_view text = argument != nullptr ? argument : "";
  const bool is_long = text.substr(0, 2) == "--";
  if (result == ':') {
    return "option " + written_name(argument, short_option) + " needs a value" + kSeeHelp;
  }
  // For a value given to an option that takes none, getopt_long leaves that option's value in
  // optopt: "--quiet=1" gives 'q'. For an unknown or ambiguous long name it leaves 0, so those go
  // on to the search below.
  if (is_long && short_option != 0 && long_option_for(short_option) != nullptr) {
    return "option " + written_name(argument, short_option) + " takes no value" + kSeeHelp;
  }
  // Without "=", find returns npos, and npos - 2 is still far beyond the end, so substr takes all
  // the rest of the name.
  if (is_long) {
    // Unknown, or the beginning of more than one name.
    const std::string_view name = text.substr(2, text.find('=') - 2);
    // Gathers the names that begin with what was typed: "no" gives "--no-messages, --no-suggest,
    // --no-pager", in table order.
    std::string matches;
    int count = 0;
    for (const option* o = kLongOptions; o->name != nullptr; ++o) {
      if (std::string_view(o->name).substr(0, name.size()) == name) {
        matches += std::string(count++ == 0 ? "" : ", ") + "--" + o->name;
      }
    }
    // An empty name, as in "--=x", is a prefix of every entry; it is reported as unknown instead
    // of listing the whole table.
    if (count > 1 && !name.empty()) {
      return "option --" + std::string(name) + " is ambiguous: " + matches + kSeeHelp;
    }
    return "unknown option --" + std::string(name) + kSeeHelp;
  }
  std::string message = "unknown option -";
  message += static_cast<char>(short_option);
  return message + kSeeHelp + "; put \"--\" before a search word that begins with \"-\"";
}

// What the parse gathers besides the options themselves. The options belong to the caller and are
// changed directly, while help, version and the error wait here until all arguments are read.
struct State {
  Utf8Options* options;
  std::string error;
  bool help = false;
  bool version = false;

  // Only the first message is kept. An empty error means that nothing failed, so a message must
  // not be empty.
  void fail(std::string message) {
    if (error.empty()) error = std::move(message);
  }

  // A positional argument; `options_allowed` is false behind "--".
  void positional(const char* argument, bool options_allowed) {
    // This test comes first so that "/" has its option meaning only before the word: in "WORD /A",
    // "/A" is a dictionary name, and so is an absolute path.
    if (options->has_word) {
      options->names.emplace_back(argument);
      return;
    }
    // The slash is skipped and the rest read as old option letters. If a letter is not known,
    // ignored points to it and the message quotes that one character. Behind "--" the same text
    // becomes the word.
    if (options_allowed && argument[0] == '/') {
      const char* ignored = nullptr;
      parse_option_string(&options->settings, argument + 1, &ignored);
      if (ignored != nullptr) {
        fail("unknown option letter \"" + std::string(1, *ignored) + "\" in \"" +
             std::string(argument) + "\"" + kSeeHelp);
      }
      return;
    }
    // A separate flag is needed because an empty argument is also accepted as the word.
    options->has_word = true;
    options->word = argument;
  }
};

}  // namespace

// The caller passes options that already hold the defaults, since only what the arguments mention
// is set; option_variable may be null. *error is written only when kError is returned, and by then
// options may be partly changed. getopt_long keeps its position in global variables, so two
// threads must not parse at once.
Utf8Command parse_utf8_command_line(int argc, const char* const* argv, const char* option_variable,
                                    Utf8Options* options, std::string* error) {
  State state{options, {}, false, false};
  // Applied before the arguments, so that they are laid over these settings.
  if (option_variable != nullptr) parse_option_string(&options->settings, option_variable);

  // getopt_long reads a vector it may reorder; in this mode (a "-" first)
  // it keeps the order, and the strings are never written.
  std::vector<char*> arguments;
  for (int i = 0; i < argc; ++i) arguments.push_back(const_cast<char*>(argv[i]));
  arguments.push_back(nullptr);
  optind = 0;  // a fresh start, also for a second parse in one process
  // Keeps getopt_long from printing its own messages; refusal words them instead.
  opterr = 0;
  Settings& settings = options->settings;
  for (;;) {
    // optind moves on only when an argument is used up, so its value before the call is needed to
    // find the argument that was refused.
    const int before = optind;
    const int result = getopt_long(argc, arguments.data(), kShortOptions, kLongOptions, nullptr);
    // Comes at the end of the arguments or just behind "--"; optind is then the first one not
    // read.
    if (result == -1) break;
    switch (result) {
      // Result 1 is a non-option argument met before any "--", with its text in optarg.
      case 1:
        state.positional(optarg, true);
        break;
      case 'a': settings.prefix_match = true; break;
      case 't': settings.full_text = true; break;
      case 'z': settings.fuzzy = true; break;
      case 'j': settings.follow_references = true; break;
      case kStandard: settings.standard_dictionaries = true; break;
      // The bits are added, so -q and -s combine with each other and with bits set earlier.
      case 'q': settings.quiet_mask |= kQuietHeader; break;
      case 's': settings.quiet_mask |= kQuietMissing; break;
      case 'f':
        settings.has_list_file = true;
        settings.list_file_name = optarg;
        break;
      // Goes into the same list as the names behind the word, in the order written: "-d A WORD B"
      // gives A, B.
      case 'd':
        options->names.emplace_back(optarg);
        break;
      case 'l': options->list_dictionaries = true; break;
      case kJson: options->json = true; break;
      case 'c': options->count = true; break;
      case 'm': {
        const std::string_view number = optarg;
        std::size_t value = 0;
        // Nine digits at most keep the value within even a 32-bit size_t. The limit counts
        // characters, so ten digits are refused even if they begin with zeros.
        bool valid = !number.empty() && number.size() <= 9;
        for (char digit : number) {
          valid = valid && digit >= '0' && digit <= '9';
          // Runs on after a bad character: "12a" goes 1, 12, 169, but valid is already false and
          // the value is dropped. Unsigned wrap-around on long input is well defined.
          value = value * 10 + static_cast<std::size_t>(digit - '0');
        }
        if (!valid || value == 0) {
          state.fail("-m/--max-count takes a number from 1 to 999999999, not \"" +
                     std::string(number) + "\"" + kSeeHelp);
        } else {
          options->max_count = value;
        }
        break;
      }
      case kPath:
        // Each --path adds one element, kept whole: a list separated by ":" is not split here.
        if (optarg[0] == '\0') {
          state.fail(std::string("--path takes a folder, or folders separated by \":\"") + kSeeHelp);
        } else {
          options->path.emplace_back(optarg);
        }
        break;
      case kOnlyPath: options->only_path = true; break;
      case kNoSuggest: options->suggest = false; break;
      case kNoPager: options->pager = false; break;
      case 'h': state.help = true; break;
      case 'V': state.version = true; break;
      // An optional value must be attached with "=". In "--color always" optarg is null, and
      // "always" arrives as a positional argument. "--color=" gives an empty value, which is
      // refused.
      case kColor: {
        // "--color" alone is "--color=auto", as in grep.
        const std::string_view when = optarg != nullptr ? optarg : "auto";
        if (when == "auto") {
          options->color = ColorChoice::kAuto;
        } else if (when == "always") {
          options->color = ColorChoice::kAlways;
        } else if (when == "never") {
          options->color = ColorChoice::kNever;
        } else {
          state.fail("--color takes auto, always or never, not \"" + std::string(when) + "\"" +
                     kSeeHelp);
        }
        break;
      }
      case kEncoding:
        options->encoding = parse_encoding_name(optarg);
        // An unknown name leaves the encoding empty, which is how it is recognized here.
        if (!options->encoding.has_value()) {
          state.fail("--encoding takes " + encoding_option_names() + ", not \"" +
                     std::string(optarg) + "\"" + kSeeHelp);
        }
        break;
      default: {
        // The argument getopt_long was in: the one it stepped over, or
        // (inside a group of short options) the one it is still in.
        const int at = optind > before ? optind - 1 : before;
        // For "--count=3" as the only argument, before is 0 and optind 2, so at is 1. Index 0 is
        // the program's name and is never quoted; null is passed in its place.
        state.fail(refusal(result, optopt, at > 0 && at < argc ? argv[at] : nullptr));
        break;
      }
    }
  }
  // Has work to do only after "--". Nothing here is read as an option, so "/A" can be the word.
  for (int i = optind; i < argc; ++i) state.positional(argv[i], false);

  // Tested before the error, so "--help" still shows the help when another argument is bad.
  if (state.help) return Utf8Command::kHelp;
  if (state.version) return Utf8Command::kVersion;
  if (!state.error.empty()) {
    *error = state.error;
    return Utf8Command::kError;
  }
  // When listing, no argument is a search word, but positional has taken the first one as such. It
  // is put back at the front: "-l WAVE YOGO" has the word WAVE and the names YOGO, and ends with
  // WAVE, YOGO and no word.
  if (options->list_dictionaries) {
    if (options->has_word) options->names.insert(options->names.begin(), options->word);
    options->has_word = false;
    options->word.clear();
    return Utf8Command::kList;
  }
  // Also returned when no word was given; has_word tells the caller which case it is.
  return Utf8Command::kSearch;
}

// Nothing ties this text to the option tables, so a changed option must be changed here too. The
// arrow is written as its UTF-8 bytes, which keeps the output independent of the compiler's
// character set.
std::string utf8_usage_text() {
  return std::string("navu-utf8 ") + kVersion +
         ": looks words up in basic-knowledge dictionaries, for UTF-8 terminals\n"
         "\n"
         "usage: navu-utf8 [OPTION]... WORD [DICTIONARY]...\n"
         "       navu-utf8 [OPTION]...          (words from standard input, or a prompt)\n"
         "       navu-utf8 -l [DICTIONARY]...\n"
         "\n"
         "Prints every entry whose headword is WORD, under a header naming its\n"
         "dictionary. Options may stand anywhere; \"--\" ends them (for a WORD that\n"
         "begins with \"-\"). The old \"/\" forms still work before WORD, and NAVUOPT\n"
         "holds old option letters that apply first. Without WORD, each line of\n"
         "standard input is a word; on a terminal, a prompt reads them (-h there\n"
         "tells more).\n"
         "\n"
         "  -a, --prefix              /A  entries whose headword begins with WORD\n"
         "  -z, --fuzzy               /Z  fuzzy: full and half width, kana and letter\n"
         "                                case count as equal\n"
         "  -t, --full-text           /T  also entries whose text holds WORD\n"
         "  -j, --follow-references   /J  also the entries that printed \"\xE2\x86\x92\" lines\n"
         "                                refer to\n"
         "      --standard            /9  search the nine standard dictionaries (WAVE,\n"
         "                                YOGO, INFO, SOFT, TECH, ELEC, COMM, TRAN, MOE)\n"
         "  -q, --quiet               /S  no header lines\n"
         "  -s, --no-messages         /S4 no messages about dictionaries\n"
         "  -f, --list-file=FILE      /@FILE  search the dictionaries FILE names, one\n"
         "                                a line (/@ alone: NAVU.LST)\n"
         "  -d, --dictionary=NAME     search dictionary NAME (may be repeated)\n"
         "  -l, --list-dictionaries   list the dictionaries: name, file, size, title\n"
         "      --color[=WHEN]        highlight headers and matches: auto (on a\n"
         "                            terminal, unless NO_COLOR is set; the same as\n"
         "                            --color alone), always, never\n"
         "      --json                one JSON object a line for each entry printed\n"
         "      --encoding=ENCODING   read the dictionaries as shift_jis, utf-8, euc-jp,\n"
         "                            iso-2022-jp, utf-16le or utf-16be, whatever\n"
         "                            their bytes look like\n"
         "  -c, --count               the number of entries found in each dictionary\n"
         "  -m, --max-count=NUM       at most NUM entries from each dictionary\n"
         "      --path=FOLDERS        look for dictionaries in FOLDERS (separated by\n"
         "                            \":\") first; may be repeated\n"
         "      --only-path           look in the --path and NAVUPATH folders alone\n"
         "      --no-suggest          no nearest headwords for a word not found\n"
         "      --no-pager            never page output; on a terminal, output longer\n"
         "                            than the screen goes through NAVU_PAGER or PAGER\n"
         "                            (less)\n"
         "  -h, --help                this text\n"
         "  -V, --version             the version\n"
         "\n"
         "Dictionaries: a NAME without \"/\" is looked for, as NAME or NAME.DIC in any\n"
         "letter case, in the current directory, each folder of NAVUPATH (separated\n"
         "by \":\"), $XDG_DATA_HOME/navu (~/.local/share/navu) and each\n"
         "$XDG_DATA_DIRS folder's navu (/usr/local/share/navu, /usr/share/navu).\n"
         "Names in a list file are looked for in the list file's folder first. With\n"
         "no dictionary named, every *.DIC file on that path is searched. A\n"
         "dictionary's encoding is told by its bytes; where they leave it in doubt,\n"
         "a message says which was chosen.\n"
         "\n"
         "Exit status: 0 when an entry was printed (or counted, or the prompt was\n"
         "left), 1 when none was, 2 when something went wrong (a bad option or\n"
         "word, a dictionary or list file that could not be read, no dictionary at\n"
         "all), 130 when Ctrl-C ended a look-up.\n";
}

}  // namespace navu
