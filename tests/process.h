// SPDX-License-Identifier: MIT
// Running a program as a child process for the end-to-end tests: an exact
// argument vector and environment, a chosen working directory, standard
// input from /dev/null or a pipe, and standard output and standard error
// captured apart. Also a temporary directory per test and exact-byte file
// helpers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace navu::testing {

// Where the child's standard output goes.
enum class StdoutTarget {
  kCapture,     // a pipe that is read to its end
  kClosedPipe,  // a pipe whose reading end is closed before the child starts
  kDevFull,     // /dev/full, where every write fails
  kNotOpen,     // descriptor 1 is not open at all
  kFile,        // a regular file, read back when the child has ended
  kTerminal,    // a pseudo-terminal, with output processing off so that
                // line feeds arrive as written
};

struct Command {
  std::string program;                   // path of the executable
  std::vector<std::string> argv;         // the whole vector, argv[0] included
  std::vector<std::string> environment;  // "NAME=value"; nothing is inherited
  std::string directory;                 // working directory of the child
  StdoutTarget stdout_target = StdoutTarget::kCapture;
  // Standard input: a pipe these bytes are written to, closed behind them;
  // /dev/null when unset.
  std::optional<std::string> input;
  // A guard against a child that never ends (a loop in the word list, say):
  // it is killed after this long. Far beyond any run's real duration; no
  // test depends on how fast a run is.
  int hang_limit_seconds = 300;
};

struct Outcome {
  std::string out;       // standard output (kCapture, kFile, kTerminal)
  std::string err;       // standard error
  bool exited = false;   // ended by exit, not by a signal
  int exit_status = -1;  // valid when exited
  int signal = 0;        // the signal that ended it, when not exited
  bool hung = false;     // killed for passing the hang limit
  std::string failure;   // why the child could not be run; empty when it ran
};

// Runs the command to its end. Both pipes are drained together, so output
// of any size on either stream cannot stall the child.
Outcome run_command(const Command& command);

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it
// when the object goes out of scope.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // The path of `name` inside the directory.
  std::string file(std::string_view name) const;

 private:
  std::string path_;
};

// Writes exactly `bytes` to the file at `path`, replacing it. Aborts the
// test program when that fails: the fixture could not be set up.
void write_file(const std::string& path, std::string_view bytes);

// The whole content of a file; empty when it cannot be read.
std::string read_file(const std::string& path);

}  // namespace navu::testing
