// SPDX-License-Identifier: MIT
// Shared pieces of the end-to-end tests: running navu in a folder, writing
// fixtures as navu reads them (Shift_JIS, CR LF, a final 0x1A) and building
// the output it is expected to write.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "process.h"

namespace navu::testing {

// Shift_JIS text from UTF-8 with every line feed turned into CR LF: the
// form of navu's output lines, and of a dictionary written under MS-DOS.
std::string dos(std::string_view utf8);

// A dictionary file as MS-DOS wrote it: dos(utf8) and a final 0x1A.
std::string dos_file(std::string_view utf8);

// The header line that opens a dictionary's matches.
std::string header(std::string_view display_name);

// The message for a dictionary that cannot be opened; `name` is in bytes.
std::string not_found(std::string_view name);

// The message for a dictionary of each of `names`, in order.
std::string not_found_all(const std::vector<std::string>& names);

// A headword text padded with blanks to 22 Shift_JIS bytes, a blank and
// the reading in brackets, all in UTF-8.
std::string padded(std::string_view headword, std::string_view reading);

// Standard outputs that take no bytes: a closed pipe, /dev/full, and a
// descriptor that is not open.
struct NamedTarget {
  const char* name;
  StdoutTarget target;
};
extern const NamedTarget kUnwritableStdout[3];

// The nine standard dictionaries, in the order navu tries them.
extern const std::vector<std::string> kStandardNames;

// Runs navu in `directory` with these arguments, written in UTF-8 and
// passed in Shift_JIS (argv[0] is added), and exactly this environment.
Outcome run_navu(const std::string& directory, const std::vector<std::string>& args,
                 const std::vector<std::string>& environment = {},
                 StdoutTarget target = StdoutTarget::kCapture);

// The same with navu_faulty, the build whose allocations can be made to fail.
Outcome run_faulty(const std::string& directory, const std::vector<std::string>& args,
                   const std::vector<std::string>& environment);

// Checks that the run ended by exit with `status` and wrote exactly `out`
// and `err`.
void expect_outcome(const Outcome& outcome, std::string_view out, std::string_view err,
                    int status = 0);

}  // namespace navu::testing
