// SPDX-License-Identifier: MIT
// Writing text the way DOS text mode did: every line feed goes out as a
// carriage return and a line feed. A writer is either buffered (all of it
// reaches the descriptor by flush_writer at the latest) or unbuffered (each
// line goes out at once). Failures to write are ignored: they never stop the
// run, and once one has happened the rest of the output is dropped.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace navu {

// What a written line is, for writers that show kinds differently.
enum class LineKind { kMessage, kHeader, kHeadword, kBody };

struct TextWriter;

// A line hook replaces the text-mode conversion: it receives every line
// (its parts, without the closing line feed) and writes bytes with
// write_bytes().
using LineHook = void (*)(TextWriter* writer, LineKind kind,
                          std::initializer_list<std::string_view> parts);

// Takes a writer's bytes in place of its descriptor (a pager, say).
// Returns false when it can take no more: the rest of the output is
// dropped then, as after a failed write.
using ByteSender = bool (*)(void* context, std::string_view bytes);

constexpr std::size_t kWriterBufferSize = 64 * 1024;

struct TextWriter {
  int fd = -1;                     // where bytes go; -1 for none
  std::string* capture = nullptr;  // tests: also collects every byte
  bool buffered = false;
  bool failed = false;
  LineHook hook = nullptr;
  void* hook_context = nullptr;
  ByteSender sender = nullptr;  // when set, the bytes go here, not to fd
  void* sender_context = nullptr;
  std::size_t used = 0;
  char buffer[kWriterBufferSize];
};

// Sets up a writer for a descriptor: buffered unless it is a terminal.
void init_writer(TextWriter* writer, int fd);

// Writes the parts as one line, followed by a line feed.
void write_line(TextWriter* writer, LineKind kind,
                std::initializer_list<std::string_view> parts);

// Writes bytes exactly as given (for line hooks).
void write_bytes(TextWriter* writer, std::string_view bytes);

// Sends everything buffered to the descriptor.
void flush_writer(TextWriter* writer);

// The process's standard output and standard error.
TextWriter* standard_output();
TextWriter* standard_error();

}  // namespace navu
