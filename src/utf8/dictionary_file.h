// Opening a dictionary file for navu-utf8, and turning its text into
// UTF-8. Every dictionary navu-utf8 reads is opened by open_dictionary_file
// and every line of it that is shown goes through append_dictionary_text,
// so that the encoding a dictionary is stored in is dealt with in these
// two places only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text_file.h"
#include "utf8/converter.h"

namespace navu {

enum class DictionaryProblem {
  kNone,
  kNotFound,       // no such file
  kDirectory,      // a directory, not a file
  kPermission,     // the file may not be read
  kNotDictionary,  // no line closes the preamble
  kEncoding,       // stored in an encoding that cannot be read
  kUnreadable,     // any other failure to open it (error_number says which)
};

enum class DictionaryEncoding { kShiftJis };

struct OpenedDictionary {
  DictionaryProblem problem = DictionaryProblem::kNone;
  int error_number = 0;  // kUnreadable: the errno of the failure
  DictionaryEncoding encoding = DictionaryEncoding::kShiftJis;
  std::uint64_t size = 0;
  std::string title;  // the first preamble line that is not empty, as stored
};

// Opens the file at `path` into *file and reads its preamble, leaving the
// file at its start for the reader. On a problem the file is closed.
OpenedDictionary open_dictionary_file(TextFile* file, const std::string& path);

// The reason a dictionary cannot be used, for "FILE: REASON" messages.
std::string describe_problem(const OpenedDictionary& opened);

// Appends dictionary text (part of a line, on character boundaries) to
// *out in UTF-8. Bytes that cannot be read become U+FFFD.
void append_dictionary_text(Converter* from_shift_jis, DictionaryEncoding encoding,
                            std::string_view text, std::string* out);

}  // namespace navu
