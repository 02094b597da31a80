// navu-utf8's run: navu's look-up with the search word taken from UTF-8
// and everything written converted to UTF-8.
#pragma once

#include "platform/text_writer.h"

namespace navu {

constexpr char kUtf8ProgramName[] = "navu-utf8";

// The exit status for a search word that cannot be looked up in Shift_JIS
// (and for a platform without a CP932 converter).
constexpr int kExitBadWord = 2;

// Runs one look-up with the arguments and NAVUOPT value as run_navu() takes
// them, except that the search word is UTF-8. Option strings and dictionary
// names are passed on unchanged. "--help" or "--version" as the only
// argument prints the usage text (in UTF-8) or the version on `out` and
// returns 0. Returns the exit status.
int run_navu_utf8(int argc, const char* const* argv, const char* option_variable,
                  bool bold_headings, TextWriter* out, TextWriter* err);

// Whether header and headword lines are shown in bold: only when `fd` is a
// terminal and NO_COLOR (`no_color`, nullptr when unset) is unset or empty.
bool headings_in_bold(int fd, const char* no_color);

}  // namespace navu
