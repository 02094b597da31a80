// Opening a dictionary file for the UTF-8 front ends (navu-utf8 and
// navu-dictd): its first block tells its encoding (detect_encoding.h). A
// Shift_JIS file is read as it is; a UTF-8 one through the converting
// source of utf8_source.h, so that the reader sees the CP932 text it would
// see in the file converted to CP932; UTF-16, UTF-32 and binary files are
// not opened, and the answer says why.
#pragma once

#include <string>

#include "platform/text_file.h"

namespace navu {

enum class DictionaryEncoding {
  kShiftJis,
  kUtf8,
};

enum class DictionaryProblem {
  kNone,
  kCannotOpen,  // the system refused it: error_number says why
  kDirectory,   // the name is a directory's
  kUtf16,
  kUtf32,
  kBinary,
};

struct DictionaryOpening {
  bool opened = false;
  DictionaryEncoding encoding = DictionaryEncoding::kShiftJis;
  DictionaryProblem problem = DictionaryProblem::kNone;
  int error_number = 0;  // kCannotOpen: the errno value
};

// Opens the file at `path` into *file, positioned at its start (behind a
// UTF-8 byte order mark). Offsets count the bytes of the text the reader
// sees, which for a UTF-8 file are those of its CP932 form.
DictionaryOpening open_dictionary_file(TextFile* file, const char* path, ReadHooks hooks = {});

// The reason a dictionary did not open, in English, to follow its file
// name: "is a directory", "is stored in UTF-16, which cannot be read", ...
std::string describe_dictionary_problem(const DictionaryOpening& opening);

// open_dictionary_file() as a yes or no, for the dictionary set's opener.
bool open_dictionary_text(TextFile* file, const char* path);

}  // namespace navu
