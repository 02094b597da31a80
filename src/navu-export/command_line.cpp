// SPDX-License-Identifier: MIT
#include "navu-export/command_line.h"

#include <cstdlib>
#include <string_view>

namespace navu::exporter {
namespace {

// Turns the argument list into an ExportOptions and a verdict in one pass from left to right,
// driven by the table kSpecs. An option is looked up by find_long or find_short, its value is
// taken from the same argument or the next, and apply checks it and stores it through the options
// pointer. A mistake does not stop the pass: the first message is kept and the verdict is chosen
// after the last argument, so a help option further on can still win. Options stored before or
// after a mistake stay stored.
constexpr char kSeeHelp[] = " (navu-export --help lists the options)";

// The name has no dashes and is also what apply compares with. A new row needs a branch there as
// well, since apply returns true for a name it has no branch for and the option would do nothing.
struct Spec {
  const char* name;
  char short_name;  // 0: none
  bool takes_value;
};

// Long names may be shortened, so a new row can make a short form ambiguous that was accepted
// before: "--o" is enough for output now, while "--jo" is needed to tell jobs from json.
constexpr Spec kSpecs[] = {
    {"format", 'f', true},       {"output", 'o', true},      {"force", 0, false},
    {"quiet", 'q', false},       {"json", 0, false},         {"no-compress", 0, false},
    {"stardict-type", 0, true},  {"dictd-conf", 0, false},   {"url", 0, true},
    {"jobs", 'j', true},         {"encoding", 0, true},      {"help", 'h', false},
    {"version", 'V', false},
};

// The value is empty for an option that takes none. On false *error is set; on true a repeated
// option has replaced what its earlier use stored.
bool apply(const Spec& spec, std::string_view value, ExportOptions* options, bool* help,
           bool* version, std::string* error) {
  const std::string_view name = spec.name;
  if (name == "format") {
    if (value == "stardict") {
      options->format = Format::kStarDict;
    } else if (value == "yomitan") {
      options->format = Format::kYomitan;
    } else if (value == "dictd") {
      options->format = Format::kDictd;
    } else {
      *error = "unknown format \"" + std::string(value) + "\": stardict, yomitan or dictd";
      return false;
    }
  } else if (name == "output") {
    // Reached by "--output=" or an empty argument. An empty output stands for the current
    // directory, so storing it would hide the slip.
    if (value.empty()) {
      *error = "--output needs a folder or file name";
      return false;
    }
    options->output = value;
  } else if (name == "force") {
    options->force = true;
  } else if (name == "quiet") {
    options->quiet = true;
  } else if (name == "json") {
    options->json = true;
  } else if (name == "no-compress") {
    options->compress = false;
  } else if (name == "stardict-type") {
    if (value != "h" && value != "m") {
      *error = "--stardict-type is h (HTML) or m (plain text), not \"" + std::string(value) + "\"";
      return false;
    }
    options->html = value == "h";
  } else if (name == "dictd-conf") {
    options->dictd_conf = true;
  } else if (name == "url") {
    options->url = value;
  } else if (name == "encoding") {
    options->encoding = parse_encoding_name(value);
    if (!options->encoding.has_value()) {
      *error = "--encoding takes " + encoding_option_names() + ", not \"" + std::string(value) + "\"";
      return false;
    }
  } else if (name == "jobs") {
    // strtoul needs a NUL-terminated string, which a string_view does not promise, hence the copy.
    char* end = nullptr;
    const std::string text(value);
    const unsigned long jobs = std::strtoul(text.c_str(), &end, 10);
    // The end pointer catches trailing text, as in "4x". A number too large comes back as the
    // largest unsigned long and fails the upper bound. The minus sign needs its own test because
    // strtoul negates: with 64 bits "-18446744073709551615" would come back as 1.
    if (text.empty() || *end != '\0' || jobs < 1 || jobs > 256 || text[0] == '-') {
      *error = "--jobs takes a number from 1 to 256, not \"" + text + "\"";
      return false;
    }
    options->jobs = static_cast<unsigned>(jobs);
  } else if (name == "help") {
    *help = true;
  } else if (name == "version") {
    *version = true;
  }
  return true;
}

// An exact name wins at once; otherwise a prefix must fit exactly one row. "form" fits only
// format, while "fo" fits format and force and is refused as ambiguous.
const Spec* find_long(std::string_view name, std::string* error) {
  const Spec* found = nullptr;
  int matches = 0;
  for (const Spec& spec : kSpecs) {
    if (name == spec.name) return &spec;
    if (std::string_view(spec.name).substr(0, name.size()) == name) {
      found = &spec;
      ++matches;
    }
  }
  if (matches == 1) return found;
  *error = "unknown option --" + std::string(name) + kSeeHelp;
  if (matches > 1) *error = "option --" + std::string(name) + " is ambiguous" + kSeeHelp;
  return nullptr;
}

// Rows without a short form hold 0, which cannot match, because an argument's text ends before its
// NUL.
const Spec* find_short(char c) {
  for (const Spec& spec : kSpecs) {
    if (spec.short_name == c) return &spec;
  }
  return nullptr;
}

}  // namespace

// Gives an empty string for kNone, never null.
const char* format_name(Format format) {
  switch (format) {
    case Format::kStarDict: return "stardict";
    case Format::kYomitan: return "yomitan";
    case Format::kDictd: return "dictd";
    case Format::kNone: break;
  }
  return "";
}

// Names are appended and other fields overwritten, so the caller should pass fresh options. *error
// is set only when the result is kError.
ExportCommand parse_export_command_line(int argc, const char* const* argv, ExportOptions* options,
                                        std::string* error) {
  bool help = false;
  bool version = false;
  std::string first_error;
  const auto fail = [&](const std::string& text) {
    if (first_error.empty()) first_error = text;
  };
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // A lone "-" and an empty argument count as names, as does anything after "--".
    if (options_end || arg.size() < 2 || arg[0] != '-') {
      options->names.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      options_end = true;
      continue;
    }
    std::string problem;
    if (arg.substr(0, 2) == "--") {
      const std::size_t equals = arg.find('=');
      // For "--format=dictd" the sign is at 8, so the name is the 6 characters from 2. Only the
      // first "=" splits, so a URL value may hold more of them.
      const std::string_view name = arg.substr(2, equals == std::string_view::npos ? arg.npos : equals - 2);
      const Spec* spec = find_long(name, &problem);
      if (spec == nullptr) {
        fail(problem);
        continue;
      }
      std::string_view value;
      if (equals != std::string_view::npos) {
        if (!spec->takes_value) {
          fail("option --" + std::string(spec->name) + " takes no value" + kSeeHelp);
          continue;
        }
        value = arg.substr(equals + 1);
      } else if (spec->takes_value) {
        if (i + 1 >= argc) {
          fail("option --" + std::string(spec->name) + " needs a value" + kSeeHelp);
          continue;
        }
        // The next argument is taken whatever it looks like: "--output --help" stores "--help" as
        // the output and shows no help.
        value = argv[++i];
      }
      if (!apply(*spec, value, options, &help, &version, &problem)) fail(problem);
      continue;
    }
    // One or more short options: "-qj4", "-f", "dictd".
    for (std::size_t at = 1; at < arg.size(); ++at) {
      // In "-qj4" the q is applied and the loop moves on; j takes a value, so the rest, "4", is
      // its value and the loop ends.
      const Spec* spec = find_short(arg[at]);
      if (spec == nullptr) {
        fail("unknown option -" + std::string(1, arg[at]) + kSeeHelp);
        // The letters after an unknown one are dropped, since it cannot be told whether they are
        // options or its value.
        break;
      }
      std::string_view value;
      if (spec->takes_value) {
        if (at + 1 < arg.size()) {
          value = arg.substr(at + 1);
        } else if (i + 1 < argc) {
          value = argv[++i];
        } else {
          fail("option -" + std::string(1, arg[at]) + " needs a value" + kSeeHelp);
          break;
        }
        if (!apply(*spec, value, options, &help, &version, &problem)) fail(problem);
        break;
      }
      if (!apply(*spec, value, options, &help, &version, &problem)) fail(problem);
    }
  }
  if (help) return ExportCommand::kHelp;
  if (version) return ExportCommand::kVersion;
  if (!first_error.empty()) {
    *error = first_error;
    return ExportCommand::kError;
  }
  // Tested after the first mistake: a refused --format also leaves kNone, and its own message says
  // more than this one.
  if (options->format == Format::kNone) {
    *error = std::string("say which format to write: --format stardict, yomitan or dictd") +
             kSeeHelp;
    return ExportCommand::kError;
  }
  if (options->names.empty()) {
    *error = std::string("name the dictionaries to export") + kSeeHelp;
    return ExportCommand::kError;
  }
  return ExportCommand::kExport;
}

// This list is written by hand, apart from kSpecs, so a change to an option has to be made in
// both.
std::string export_usage_text() {
  return "Usage: navu-export --format FORMAT [--output DIR|FILE] [options] DICTIONARY...\n"
         "Writes each dictionary in a format that other dictionary programs read.\n"
         "\n"
         "  -f, --format=FORMAT    stardict (sdcv, GoldenDict, KOReader), yomitan\n"
         "                         (a zip to import into Yomitan) or dictd (dictd's\n"
         "                         .index and .dict.dz)\n"
         "  -o, --output=PATH      the folder to write into (made if missing; default:\n"
         "                         the current one); for yomitan also a FILE.zip\n"
         "      --force            replace files that exist already\n"
         "      --stardict-type=T  h: HTML articles with links (the default); m: plain text\n"
         "      --no-compress      a plain .dict rather than .dict.dz (stardict, dictd)\n"
         "      --dictd-conf       print the line to add to dictd.conf (dictd)\n"
         "      --url=URL          the database's URL for dictd's SHOW INFO (dictd)\n"
         "      --encoding=NAME    read the dictionaries in this encoding (shift_jis,\n"
         "                         utf-8, euc-jp, iso-2022-jp, utf-16le, utf-16be),\n"
         "                         whatever their bytes look like\n"
         "  -j, --jobs=N           compress on N threads (default: one per processor)\n"
         "  -q, --quiet            no progress bar and no notes\n"
         "      --json             one line of JSON per dictionary: what was written\n"
         "  -h, --help             this text\n"
         "  -V, --version          the version\n"
         "\n"
         "Dictionaries are named as navu-utf8 names them: a file, or a name looked for\n"
         "along the dictionary path (NAVUPATH, ~/.local/share/navu, /usr/share/navu).\n"
         "StarDict writes DIR/NAME/NAME.ifo, .idx, .syn, .dict.dz; dictd writes\n"
         "DIR/NAME.index and DIR/NAME.dict.dz; yomitan writes DIR/NAME.zip.\n"
         "Exit status: 0 when every dictionary was written, 2 otherwise.\n";
}

}  // namespace navu::exporter
