// SPDX-License-Identifier: MIT
// Opening a dictionary file for the UTF-8 front ends (navu-utf8 and
// navu-dictd), and turning its text into UTF-8. Every dictionary they read
// is opened here and every line of it that is shown goes through
// append_dictionary_text, so that the encoding a dictionary is stored in
// is dealt with in these places only.
//
// The file's bytes tell its encoding (detect_encoding.h), unless it is
// told: a Shift_JIS file is read as it is (or with every character in its
// own code, own_code_source.h, when asked); a UTF-8 one where it lies,
// converted piece by piece as the reader reads (utf8_text_source.h), so
// that the reader sees the CP932 text it would see in the file converted to
// CP932 (characters CP932 has not in their kept form, kept_character.h);
// EUC-JP, ISO-2022-JP and UTF-16 ones through the converting sources of
// utf8_source.h. UTF-32,
// binary files and text in no encoding that can be read are not opened,
// and the answer says what they look like.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text_file.h"
#include "utf8/converter.h"
#include "utf8/detect_encoding.h"

namespace navu {

enum class DictionaryProblem {
  kNone,
  kNotFound,       // no such file
  kDirectory,      // a directory, not a file
  kPermission,     // the file may not be read
  kNotDictionary,  // no line closes the preamble
  kEncoding,       // stored in an encoding that cannot be read (`foreign` says which)
  kUnreadable,     // any other failure to open it (error_number says which)
};

struct OpenOptions {
  std::optional<TextEncoding> encoding;  // told; otherwise the file's bytes tell
  // A Shift_JIS file is read with every character in its own code (for a
  // word that holds a character with other codes).
  bool own_codes = false;
  // A UTF-8 file is converted as a whole as it is read (utf8_source.h), its
  // offsets those of the converted text, rather than read where it lies
  // (utf8_text_source.h): the reference that tests hold the other against.
  bool convert_whole = false;
  ReadHooks hooks;
};

struct OpenedDictionary {
  DictionaryProblem problem = DictionaryProblem::kNone;
  int error_number = 0;  // kUnreadable: the errno of the failure
  TextEncoding encoding = TextEncoding::kShiftJis;
  ForeignEncoding foreign = ForeignEncoding::kNone;  // kEncoding: what it looks like
  EncodingDecision decision;  // how the encoding was told, and any doubt
  std::uint64_t size = 0;
  std::string title;  // the first preamble line that is not empty, as stored
};

// Opens the file at `path` into *file for the reader, at its start (behind
// a byte order mark), and tells its encoding, or why it cannot be read;
// the preamble is not looked at. Offsets of a file read converted count
// the bytes of its CP932 form, or for UTF-8 the file's own from behind its
// byte order mark (origin_of gives the file's own either way).
OpenedDictionary open_dictionary_text(TextFile* file, const char* path,
                                      const OpenOptions& options = {});

// open_dictionary_text(), then the preamble is read (its title, and the
// line that closes it) and the file is left at its start for the reader.
// On a problem the file is closed.
OpenedDictionary open_dictionary_file(TextFile* file, const std::string& path,
                                      const OpenOptions& options = {});

// open_dictionary_text() as a yes or no, for the dictionary set's opener.
bool open_dictionary_for_reader(TextFile* file, const char* path);

// The reason a dictionary cannot be used, for "FILE: REASON" messages.
std::string describe_problem(const OpenedDictionary& opened);

// Appends dictionary text (part of a line, on character boundaries) to
// *out in UTF-8. Bytes that cannot be read become U+FFFD.
void append_dictionary_text(Converter* from_shift_jis, TextEncoding encoding,
                            std::string_view text, std::string* out);

}  // namespace navu
