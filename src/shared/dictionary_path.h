// SPDX-License-Identifier: MIT
// The dictionary path, shared by navu-utf8 and navu-dictd: the folders in
// which a dictionary named without a "/" is looked for, and how a name
// becomes a file.
//
// - The folders, in order: the current directory, each folder of NAVUPATH
//   (colon-separated), $XDG_DATA_HOME/navu (~/.local/share/navu when it is
//   unset), and each $XDG_DATA_DIRS folder's navu (/usr/local/share/navu
//   and /usr/share/navu when it is unset). Empty and relative XDG entries
//   are passed over, and a folder given twice counts once.
// - Within a folder, a name matches a file called so, or so with ".DIC",
//   in that order and exactly first, then in any letter case (ASCII).
//   A file is preferred to a directory of the same name anywhere on the
//   path: a directory is only handed back when nothing else matched, so
//   that the caller can say what it found.
// - A name with a "/" is a file name: as given, or with ".DIC".
// - A name read from a list file is looked for in the list file's folder
//   first (a relative one with a "/" is taken from there too).
// - With no name at all, every dictionary on the path is meant: the files
//   whose name ends in ".DIC" (any case), the current directory's first,
//   then each folder's in byte order of their names; a name found in an
//   earlier folder hides the same name (any case) in a later one.
//
// Nothing here opens a file for reading; folders are listed and entries
// looked at with stat(2).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace navu {

struct PathEnvironment {
  const char* navupath = nullptr;  // each nullptr when unset
  const char* xdg_data_home = nullptr;
  const char* xdg_data_dirs = nullptr;
  const char* home = nullptr;
};

// The process's own values.
PathEnvironment path_environment();

// The folders of the path, the current directory first as ".".
std::vector<std::string> dictionary_path(const PathEnvironment& environment);

// The same with the folders of `front` (each a colon-separated list) put
// between the current directory and NAVUPATH's; with `only`, the path is
// those folders and NAVUPATH's alone, without the current directory and
// the XDG folders.
std::vector<std::string> dictionary_path(const PathEnvironment& environment,
                                         const std::vector<std::string>& front, bool only);

struct Location {
  bool found = false;
  std::string file;  // the file (or directory) found; for "." its bare name
  // Where the name was looked for, for the message when it is not found:
  // the folders searched, or the file names tried for a name with a "/".
  std::vector<std::string> looked_in;
};

// Finds the file for `name`. `list_folder`, when not empty, is the folder
// of the list file that named it.
Location locate_dictionary(const std::vector<std::string>& path, std::string_view name,
                           std::string_view list_folder = {});

struct PathDictionary {
  std::string name;  // dictionary_name() of the file
  std::string file;
  std::uint64_t size = 0;
};

// The message for a name that locate_dictionary() did not find: "NAME: no
// such dictionary (looked in FOLDER, ...)", or "(tried FILE, ...)" for a
// name with a "/".
std::string describe_not_found(std::string_view name, const Location& location);

// Every dictionary on the path, in the order above.
std::vector<PathDictionary> dictionaries_on_path(const std::vector<std::string>& path);

// A dictionary's name, after its file: the last part of the path, without
// ".DIC" (any case), in lower case: "/usr/share/navu/WAVE.DIC" is "wave".
std::string dictionary_name(std::string_view file);

// The folder part of a file name ("" for a bare name), for list files.
std::string_view folder_of(std::string_view file);

// `entry` inside `folder`, as it is shown and opened: a bare name in ".".
std::string file_in_folder(std::string_view folder, std::string_view entry);

// ASCII letters in lower case, everything else as it is.
std::string ascii_lower(std::string_view text);

}  // namespace navu
