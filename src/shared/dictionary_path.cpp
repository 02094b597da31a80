// SPDX-License-Identifier: MIT
#include "shared/dictionary_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <utility>

#include "dict/dictionary_set.h"

namespace navu {
namespace {

// Turns environment settings into an ordered list of folders and finds dictionary files in them.
// dictionary_path builds the list, locate_dictionary looks up one name through a Search, and
// dictionaries_on_path lists what the folders hold. Order decides throughout: an earlier folder
// wins over a later one, and a file wins over a directory. A Location also records the places
// tried, which describe_not_found puts into its message.
constexpr std::string_view kSuffix = kDictionarySuffix;
constexpr char kDefaultDataDirs[] = "/usr/local/share:/usr/share";

// Empty parts are dropped, so "a::b:" gives a and b. The views point into the caller's text, which
// must outlive them.
std::vector<std::string_view> split_colons(std::string_view text) {
  std::vector<std::string_view> parts;
  while (true) {
    const std::size_t colon = text.find(':');
    std::string_view part = text.substr(0, colon);
    if (!part.empty()) parts.push_back(part);
    if (colon == std::string_view::npos) break;
    text.remove_prefix(colon + 1);
  }
  return parts;
}

// Trailing slashes go before the comparison, so "/a/" and "/a" count as one folder, while "/"
// stays as it is. A duplicate keeps its earlier place in the order.
void add_folder(std::vector<std::string>* folders, std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (std::find(folders->begin(), folders->end(), folder) == folders->end()) {
    folders->push_back(std::move(folder));
  }
}

bool set(const char* value) { return value != nullptr && value[0] != '\0'; }

enum class Kind { kNone, kDirectory, kOther };

Kind kind_of(const std::string& file) {
  struct stat info;
  if (::stat(file.c_str(), &info) != 0) {
    // A file that stat cannot look at (a dangling link, a folder that
    // cannot be searched) is still handed back when nothing better matches,
    // so that opening it tells what is wrong.
    struct stat link;
    return ::lstat(file.c_str(), &link) == 0 ? Kind::kOther : Kind::kNone;
  }
  return S_ISDIR(info.st_mode) ? Kind::kDirectory : Kind::kOther;
}

std::vector<std::string> folder_entries(const std::string& folder) {
  std::vector<std::string> entries;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return entries;
  while (const dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") entries.emplace_back(name);
  }
  ::closedir(dir);
  // readdir promises no order. Sorting makes the choice between entries that differ only in case
  // repeatable: "Foo" comes before "foo".
  std::sort(entries.begin(), entries.end());
  return entries;
}

bool has_suffix(std::string_view name) {
  // The name must be longer than the suffix, so an entry that is nothing but the suffix does not
  // count.
  return name.size() > kSuffix.size() &&
         ascii_lower(name.substr(name.size() - kSuffix.size())) == ascii_lower(kSuffix);
}

// The search for one name: the first file that matches wins; a directory
// is kept in case nothing else does.
struct Search {
  std::string file;
  std::string directory;

  // True when `candidate` is a file (the search is over).
  bool offer(const std::string& candidate) {
    switch (kind_of(candidate)) {
      case Kind::kNone:
        return false;
      case Kind::kDirectory:
        // The first directory seen is kept, so the fallback follows the same order of preference
        // as files do.
        if (directory.empty()) directory = candidate;
        return false;
      case Kind::kOther:
        file = candidate;
        return true;
    }
    return false;
  }

  // Tries the exact name, then the name with the suffix, then both again ignoring ASCII case, the
  // bare name before the suffixed one. A false result may still leave a directory in the Search,
  // which carries over to the next folder.
  bool in_folder(std::string_view folder, std::string_view name) {
    if (offer(file_in_folder(folder, name))) return true;
    if (offer(file_in_folder(folder, std::string(name) + kDictionarySuffix))) return true;
    const std::string lower = ascii_lower(name);
    const std::string lower_with_suffix = lower + ascii_lower(kSuffix);
    for (const std::string& entry : folder_entries(std::string(folder))) {
      const std::string entry_lower = ascii_lower(entry);
      if (entry_lower == lower && offer(file_in_folder(folder, entry))) return true;
    }
    for (const std::string& entry : folder_entries(std::string(folder))) {
      const std::string entry_lower = ascii_lower(entry);
      if (entry_lower == lower_with_suffix && offer(file_in_folder(folder, entry))) return true;
    }
    return false;
  }

  // Tries the spelling as given, without the case-blind pass of in_folder, and records the two
  // file names instead of a folder.
  bool as_file(const std::string& name, Location* location) {
    location->looked_in.push_back(name);
    location->looked_in.push_back(name + kDictionarySuffix);
    return offer(name) || offer(name + kDictionarySuffix);
  }

  void finish(Location* location) {
    location->found = !file.empty() || !directory.empty();
    location->file = !file.empty() ? file : directory;
  }
};

}  // namespace

std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    // Only A to Z change, whatever the locale, so the bytes of multi-byte UTF-8 characters pass
    // through untouched.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

PathEnvironment path_environment() {
  // getenv gives null for an unset variable. The strings belong to the environment, so a later
  // change to it can invalidate them.
  return {std::getenv("NAVUPATH"), std::getenv("XDG_DATA_HOME"), std::getenv("XDG_DATA_DIRS"),
          std::getenv("HOME")};
}

std::vector<std::string> dictionary_path(const PathEnvironment& environment) {
  return dictionary_path(environment, {}, false);
}

// Folders come in order of preference: the current one, the front lists, NAVUPATH, the user's data
// folder, then the system ones. With `only` set, just the front lists and NAVUPATH remain.
std::vector<std::string> dictionary_path(const PathEnvironment& environment,
                                         const std::vector<std::string>& front, bool only) {
  std::vector<std::string> folders;
  if (!only) folders.emplace_back(".");
  for (const std::string& list : front) {
    for (std::string_view folder : split_colons(list)) add_folder(&folders, std::string(folder));
  }
  if (environment.navupath != nullptr) {
    for (std::string_view folder : split_colons(environment.navupath)) {
      add_folder(&folders, std::string(folder));
    }
  }
  if (only) return folders;
  // The XDG rules have relative paths ignored, so XDG_DATA_HOME=data with HOME=/home/u gives
  // /home/u/.local/share/navu.
  if (set(environment.xdg_data_home) && environment.xdg_data_home[0] == '/') {
    add_folder(&folders, file_in_folder(environment.xdg_data_home, "navu"));
  } else if (set(environment.home)) {
    add_folder(&folders, file_in_folder(environment.home, ".local/share/navu"));
  }
  const char* data_dirs = set(environment.xdg_data_dirs) ? environment.xdg_data_dirs
                                                         : kDefaultDataDirs;
  for (std::string_view folder : split_colons(data_dirs)) {
    // split_colons returns no empty parts, so there is a first character to read.
    if (folder[0] == '/') add_folder(&folders, file_in_folder(folder, "navu"));
  }
  return folders;
}

std::string file_in_folder(std::string_view folder, std::string_view entry) {
  // Entries of the current folder keep their bare name, "x" and not "./x".
  if (folder.empty() || folder == ".") return std::string(entry);
  std::string file(folder);
  if (file.back() != '/') file += '/';
  file += entry;
  return file;
}

// "a/b" gives "a", "/b" gives "/", and "b" gives an empty view, which file_in_folder takes as the
// current folder.
std::string_view folder_of(std::string_view file) {
  const std::size_t slash = file.rfind('/');
  if (slash == std::string_view::npos) return {};
  return slash == 0 ? file.substr(0, 1) : file.substr(0, slash);
}

Location locate_dictionary(const std::vector<std::string>& path, std::string_view name,
                           std::string_view list_folder) {
  Location location;
  Search search;
  if (name.empty()) return location;
  const bool absolute = name[0] == '/';
  // A name with a slash is a file name and is not searched for along the path. A relative one is
  // tried from list_folder first, then from the current folder.
  if (name.find('/') != std::string_view::npos) {
    if (!absolute && !list_folder.empty()) {
      if (!search.as_file(file_in_folder(list_folder, name), &location)) {
        search.as_file(std::string(name), &location);
      }
    } else {
      search.as_file(std::string(name), &location);
    }
    search.finish(&location);
    return location;
  }
  if (!list_folder.empty()) {
    location.looked_in.emplace_back(list_folder);
    if (search.in_folder(list_folder, name)) {
      search.finish(&location);
      return location;
    }
  }
  for (const std::string& folder : path) {
    location.looked_in.push_back(folder);
    // Only a file ends the loop. After a mere directory the later folders are still searched, and
    // finish falls back to the directory if they hold no match.
    if (search.in_folder(folder, name)) break;
  }
  search.finish(&location);
  return location;
}

std::vector<PathDictionary> dictionaries_on_path(const std::vector<std::string>& path) {
  std::vector<PathDictionary> found;
  std::set<std::string> names;
  std::set<std::pair<dev_t, ino_t>> files;
  for (const std::string& folder : path) {
    for (const std::string& entry : folder_entries(folder)) {
      if (!has_suffix(entry)) continue;
      const std::string file = file_in_folder(folder, entry);
      struct stat info;
      if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
      std::string name = dictionary_name(entry);
      // Device and inode identify the file itself, so a link to one already seen is skipped even
      // under another name.
      if (!files.insert({info.st_dev, info.st_ino}).second) continue;
      // Names are compared without case or suffix, so a dictionary in an earlier folder hides its
      // namesakes further on.
      if (!names.insert(name).second) continue;
      found.push_back({std::move(name), file, static_cast<std::uint64_t>(info.st_size)});
    }
  }
  return found;
}

std::string dictionary_name(std::string_view file) {
  const std::size_t slash = file.rfind('/');
  std::string_view base = slash == std::string_view::npos ? file : file.substr(slash + 1);
  if (has_suffix(base)) base.remove_suffix(kSuffix.size());
  return ascii_lower(base);
}

std::string describe_not_found(std::string_view name, const Location& location) {
  std::string text(name);
  // The wording follows the same slash test as locate_dictionary: as_file recorded files, the path
  // search recorded folders.
  text += name.find('/') != std::string_view::npos ? ": no such dictionary (tried "
                                                   : ": no such dictionary (looked in ";
  for (std::size_t i = 0; i < location.looked_in.size(); ++i) {
    if (i > 0) text += ", ";
    text += location.looked_in[i];
  }
  return text + ")";
}

}  // namespace navu
