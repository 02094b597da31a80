// SPDX-License-Identifier: MIT
#include "dictd/databases.h"

#include <sys/stat.h>

#include <memory>

#include "dict/dictionary_set.h"
#include "dict/format.h"
#include "dictd/entry_text.h"
#include "dictd/tokenizer.h"
#include "shared/dictionary_path.h"
#include "utf8/dictionary_file.h"
#include "utf8/utf8.h"

namespace navu::dictd {
namespace {

// The names on their way to becoming databases. load_databases fills it from the list file,
// rewrites those names in place to the files located for them, then appends the files named as
// arguments or found on the path; its order is the order of loading.
struct NameList {
  std::vector<std::string> names;
};

// `context` must point to a NameList. The name is copied into a string of its own, so it does not
// depend on the line buffer.
bool collect_name(void* context, std::string_view name) {
  // An empty line names no dictionary.
  if (!name.empty()) static_cast<NameList*>(context)->names.emplace_back(name);
  return true;
}

// A file that is there but is neither a regular file nor a directory (a
// FIFO, a device): reading it could wait for ever, so it is not served.
// Looked at in the order the names are opened in.
bool refuse_special_file(std::string_view name, std::string* error) {
  for (const std::string& path :
       {std::string(name), std::string(name) + kDictionarySuffix}) {
    struct stat status;
    // A spelling that is missing or a directory decides nothing, so the next one is looked at:
    // with a directory "wave" beside it, "wave.DIC" is the file judged. stat follows symbolic
    // links, so a link to a FIFO is refused too.
    if (::stat(path.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) continue;
    if (S_ISREG(status.st_mode)) return false;
    *error = path + ": not a regular file (a FIFO or a device could hold every search): not served";
    return true;
  }
  // Neither spelling is a file: no refusal here, load_one reports it when opening fails.
  return false;
}

// The file for a name on the dictionary path; false with *error when there
// is none.
bool locate(const std::vector<std::string>& path, const std::string& name,
            std::string_view list_folder, std::string* file, std::string* error) {
  Location location = locate_dictionary(path, name, list_folder);
  if (location.found) {
    *file = location.file;
    return true;
  }
  if (name.find('/') != std::string::npos) {
    *error = "cannot open the dictionary \"" + name + "\" (nor \"" + name + kDictionarySuffix +
             "\")";
  } else {
    std::string folders;
    for (const std::string& folder : location.looked_in) {
      folders += (folders.empty() ? "" : ", ") + folder;
    }
    *error = "cannot find the dictionary \"" + name + "\" (looked in " + folders + ")";
  }
  return false;
}

// The encoding told for the database a file would be.
std::optional<TextEncoding> told_encoding(const ServerOptions& options, std::string_view path) {
  // Encodings are told by database name, not by path: "/d/WAVE.DIC" is looked up as "wave". The
  // first match wins, and without one the general option applies.
  const std::string name = database_name_for(path);
  for (const auto& [database, encoding] : options.database_encodings) {
    if (database == name) return encoding;
  }
  return options.encoding;
}

// On false, *database may be partly filled (encoding and doubt are set before the preamble is
// checked), so the caller must drop it.
bool load_one(const ServerOptions& options, std::string_view name, Converter* from_shift_jis,
              DatabaseFile* database, std::string* error) {
  if (refuse_special_file(name, error)) return false;
  // As navu opens a dictionary: the name as given, then with ".DIC"; a
  // file that is there but holds no text that can be read says why.
  auto file = std::make_unique<TextFile>();
  std::string path;
  std::string reason;
  for (const std::string& tried : {std::string(name), std::string(name) + kDictionarySuffix}) {
    OpenOptions open;
    // Looked up for each spelling, since the two can name different databases: "wave.dic" gives
    // "wave", but "wave.dic.DIC" gives "wave.dic".
    open.encoding = told_encoding(options, tried);
    const OpenedDictionary opened = open_dictionary_text(file.get(), tried.c_str(), open);
    if (opened.problem == DictionaryProblem::kNone) {
      path = tried;
      database->encoding = open.encoding;
      database->doubt = describe_doubt(opened.decision);
      break;
    }
    // The first problem other than a missing file is kept, so a file that is there but unreadable
    // is not reported as one that cannot be found.
    if (reason.empty() && opened.problem != DictionaryProblem::kNotFound) {
      reason = tried + ": " + describe_problem(opened);
    }
  }
  if (path.empty()) {
    *error = !reason.empty() ? reason
                             : "cannot open the dictionary \"" + std::string(name) + "\" (nor \"" +
                                   std::string(name) + kDictionarySuffix + "\")";
    return false;
  }
  std::vector<std::string> preamble;
  const bool is_dictionary = read_preamble(file.get(), &preamble);
  // Closed before the result is looked at, so that the failing return below leaves no file open.
  close_text_file(file.get());
  if (!is_dictionary) {
    *error = path + ": no line beginning with \"-\" closes the preamble: not a dictionary";
    return false;
  }
  database->path = path;
  database->name = database_name_for(path);
  std::string_view base = path;
  base.remove_prefix(base.rfind('/') == std::string_view::npos ? 0 : base.rfind('/') + 1);
  database->description = as_utf8(from_shift_jis, description_of(preamble, ""));
  // The file name stands in here, not as the fallback of description_of, so that it does not pass
  // through the Shift_JIS conversion. It keeps its case and suffix: "WAVE.DIC".
  if (database->description.empty()) database->description = base;
  if (!valid_database_name(database->name)) {
    *error = path + ": the database name \"" + database->name +
             "\" is no valid DICT name (blanks, quotes, control characters, \"*\" and \"!\" "
             "cannot be used)";
    return false;
  }
  return true;
}

}  // namespace

bool read_preamble(TextFile* file, std::vector<std::string>* lines) {
  char buffer[kLineBufferSize];
  lines->clear();
  Piece piece;
  while (read_piece(file, buffer, &piece)) {
    std::string_view text = piece.text();
    // The limit bounds what is kept, not what is read: a closing line after the thousandth still
    // makes the file a dictionary.
    if (lines->size() < kPreambleLineLimit) lines->emplace_back(text);
    if (closes_preamble(std::string_view(piece.data, piece.size))) return true;
  }
  return false;
}

// The view returned points into `preamble` or `fallback`, which must outlive it. {"", "Waves  ",
// "----"} gives "Waves".
std::string_view description_of(const std::vector<std::string>& preamble,
                                 std::string_view fallback) {
  // Leaves out the last line. Adding to i rather than subtracting from size() keeps an empty
  // preamble from wrapping round.
  for (std::size_t i = 0; i + 1 < preamble.size(); ++i) {
    std::string_view line = preamble[i];
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (!line.empty()) return line;
  }
  return fallback;
}

std::string database_name_for(std::string_view path) {
  std::size_t slash = path.rfind('/');
  std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  constexpr std::string_view kSuffix = kDictionarySuffix;
  // Strictly longer, so a file called just ".DIC" keeps its name instead of ending up with an
  // empty one.
  if (base.size() > kSuffix.size() &&
      lower_ascii(base.substr(base.size() - kSuffix.size())) == lower_ascii(kSuffix)) {
    base.remove_suffix(kSuffix.size());
  }
  return lower_ascii(base);
}

bool valid_database_name(std::string_view name) {
  if (name.empty() || name == "*" || name == "!") return false;
  for (std::size_t at = 0, size = 0; at < name.size(); at += size) {
    const std::int32_t c = decode_utf8(name.substr(at), &size);
    // Up to 0x20 are the ASCII controls and the space, 0x7F is DEL, and 0x80 to 0x9F are the C1
    // controls.
    if (c == kInvalidUtf8 || c <= 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) return false;
    if (c == '"' || c == '\'' || c == '\\') return false;
  }
  return true;
}

bool load_databases(const ServerOptions& options, std::vector<DatabaseFile>* databases,
                    std::string* error) {
  // Names become files along the dictionary path; a list file's names are
  // looked for beside it first. With none named, every dictionary on the
  // path is served.
  const std::vector<std::string> path = dictionary_path(path_environment());
  NameList list;
  if (options.has_list_file) {
    char buffer[kLineBufferSize];
    if (!read_list_file(options.list_file, buffer, collect_name, &list)) {
      *error = "cannot open the list file \"" + options.list_file + "\"";
      return false;
    }
  }
  for (std::string& name : list.names) {
    // `name` is both input and output here. That works because locate writes *file only once it
    // has found the file, and its messages need the name unchanged.
    if (!locate(path, name, folder_of(options.list_file), &name, error)) return false;
  }
  for (const std::string& name : options.dictionaries) {
    std::string file;
    if (!locate(path, name, {}, &file, error)) return false;
    list.names.push_back(file);
  }
  // A list file without names does not bring in the whole path; it ends in the "no dictionary to
  // serve" error below.
  if (!options.has_list_file && options.dictionaries.empty()) {
    for (const PathDictionary& found : dictionaries_on_path(path)) list.names.push_back(found.file);
  }

  Converter from_shift_jis;
  if (!open_converter(&from_shift_jis, Encoding::kUtf8, Encoding::kShiftJis)) {
    *error = "this system cannot convert between CP932 and UTF-8";
    return false;
  }
  // Cleared only now, so the failures above leave the caller's databases as they were. From here
  // on, failures set `ok` instead of returning, so that the converter is closed.
  databases->clear();
  bool ok = true;
  for (const std::string& name : list.names) {
    DatabaseFile database;
    if (!load_one(options, name, &from_shift_jis, &database, error)) {
      ok = false;
      break;
    }
    // Names must be unique even across folders: "/a/WAVE.DIC" and "/b/wave.dic" are both "wave",
    // and the second is refused. So is the same file named twice.
    for (const DatabaseFile& other : *databases) {
      if (other.name == database.name) {
        *error = database.path + ": the database name \"" + database.name +
                 "\" is taken already, by " + other.path;
        ok = false;
        break;
      }
    }
    // The break above leaves only the comparison; this one ends the loading.
    if (!ok) break;
    databases->push_back(std::move(database));
  }
  close_converter(&from_shift_jis);
  for (const auto& [name, encoding] : options.database_encodings) {
    bool served = false;
    for (const DatabaseFile& database : *databases) served |= database.name == name;
    // Testing `ok` keeps the first error from being overwritten, and databases left unloaded after
    // a failure from being reported as not served.
    if (ok && !served) {
      *error = "--encoding " + name + "=" + encoding_option_name(encoding) +
               ": no database \"" + name + "\" is served";
      ok = false;
    }
  }
  if (ok && databases->empty()) {
    std::string folders;
    for (const std::string& folder : path) folders += (folders.empty() ? "" : ", ") + folder;
    *error = "no dictionary to serve (none named, and none in " + folders + ")";
    ok = false;
  }
  return ok;
}

}  // namespace navu::dictd
