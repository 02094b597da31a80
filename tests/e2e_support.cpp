// SPDX-License-Identifier: MIT
#include "e2e_support.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdio>

#include "sjis_literal.h"

namespace navu::testing {

// Builds the bytes the end-to-end tests feed to navu and expect from it, starts the program and
// checks the result. Tests write UTF-8; dos and dos_file turn it into Shift_JIS with MS-DOS line
// ends, while header, not_found and padded supply recurring pieces. run_navu and run_faulty share
// run_program, and the Outcome they return goes to expect_outcome.
const NamedTarget kUnwritableStdout[3] = {
    {"closed pipe", StdoutTarget::kClosedPipe},
    {"/dev/full", StdoutTarget::kDevFull},
    {"descriptor not open", StdoutTarget::kNotOpen},
};
namespace {

// Shift_JIS bytes shown as UTF-8 for failure messages; bytes that do not
// convert, carriage returns and 0x1A are shown as escapes.
std::string readable(std::string_view bytes) {
  // If the converter cannot be opened, the bytes that would need it are shown as escapes, so a
  // failure message still appears.
  iconv_t cd = iconv_open("UTF-8", "CP932");
  std::string shown;
  std::size_t i = 0;
  while (i < bytes.size()) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '\r' || c == 0x1A || c == 0) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      shown += escape;
      ++i;
      continue;
    }
    // One character: two bytes after a lead byte, else one.
    std::size_t n = ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) ? 2 : 1;
    // A lead byte at the very end has no second byte to read; alone it does not convert and
    // becomes an escape.
    if (i + n > bytes.size()) n = 1;
    char out[8];
    char* in = const_cast<char*>(bytes.data() + i);
    std::size_t in_left = n;
    char* put = out;
    std::size_t out_left = sizeof out;
    if (cd != reinterpret_cast<iconv_t>(-1) &&
        iconv(cd, &in, &in_left, &put, &out_left) != static_cast<std::size_t>(-1)) {
      shown.append(out, static_cast<std::size_t>(put - out));
      i += n;
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", c);
      shown += escape;
      // Only one byte is skipped, so a lead byte followed by a line feed costs one escape and the
      // line feed still shows.
      ++i;
    }
  }
  if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  return shown;
}

Outcome run_program(const char* program, const std::string& directory,
                    const std::vector<std::string>& args,
                    const std::vector<std::string>& environment, StdoutTarget target) {
  Command command;
  command.program = program;
  // Both binaries get the same argv[0], whichever file is run.
  command.argv.push_back("navu");
  for (const std::string& arg : args) command.argv.push_back(sj(arg));
  command.environment = environment;
  command.directory = directory;
  command.stdout_target = target;
  return run_command(command);
}

}  // namespace

// The order matters: the standard-set test builds its expected output by walking this list.
const std::vector<std::string> kStandardNames = {"WAVE", "YOGO", "INFO", "SOFT", "TECH",
                                                 "ELEC", "COMM", "TRAN", "MOE"};

// Expects bare line feeds, as an existing CR LF would become CR CR LF. Looking for line feeds
// after the conversion works because the second byte of a Shift_JIS character is 0x40 or above.
std::string dos(std::string_view utf8) {
  std::string sjis = sj(utf8);
  std::string text;
  for (char c : sjis) {
    if (c == '\n') text += '\r';
    text += c;
  }
  return text;
}

std::string dos_file(std::string_view utf8) { return dos(utf8) + "\x1A"; }

std::string header(std::string_view display_name) {
  return "--- " + std::string(display_name) + " ---\r\n";
}

// The name goes in unconverted, so it must be ASCII or already Shift_JIS.
std::string not_found(std::string_view name) {
  return "--- " + std::string(name) + sj(" がみつからない ---") + "\r\n";
}

std::string not_found_all(const std::vector<std::string>& names) {
  std::string messages;
  for (const std::string& name : names) messages += not_found(name);
  return messages;
}

// Counts the width in Shift_JIS bytes but returns UTF-8 for dos or sj to convert. メモリ is 6 bytes
// and gets 16 blanks plus one, which puts the bracket at byte 24 once "#" stands in front. A
// headword of 22 bytes or more gets the single blank only.
std::string padded(std::string_view headword, std::string_view reading) {
  std::size_t width = sj(headword).size();
  std::string blanks(width < 22 ? 22 - width : 0, ' ');
  return std::string(headword) + blanks + " [" + std::string(reading) + "]";
}

Outcome run_navu(const std::string& directory, const std::vector<std::string>& args,
                 const std::vector<std::string>& environment, StdoutTarget target) {
  return run_program(NAVU_BINARY, directory, args, environment, target);
}

Outcome run_faulty(const std::string& directory, const std::vector<std::string>& args,
                   const std::vector<std::string>& environment) {
  return run_program(NAVU_FAULTY_BINARY, directory, args, environment, StdoutTarget::kCapture);
}

// Compares raw bytes; the readable form serves the messages alone. The ASSERT lines leave this
// function but not the caller, so a test that cannot go on after a hang has to check the Outcome
// itself.
void expect_outcome(const Outcome& outcome, std::string_view out, std::string_view err,
                    int status) {
  ASSERT_EQ(outcome.failure, "");
  ASSERT_FALSE(outcome.hung) << "navu did not end and was killed";
  EXPECT_TRUE(outcome.exited) << "ended by signal " << outcome.signal;
  EXPECT_EQ(outcome.exit_status, status);
  EXPECT_EQ(outcome.out, out) << "standard output as text:\n"
                              << readable(outcome.out) << "\nexpected:\n"
                              << readable(out);
  EXPECT_EQ(outcome.err, err) << "standard error as text:\n"
                              << readable(outcome.err) << "\nexpected:\n"
                              << readable(err);
}

}  // namespace navu::testing
