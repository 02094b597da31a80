// SPDX-License-Identifier: MIT
#include "platform/text_writer.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace navu {
namespace {

// Carries text from write_line through line-end conversion into a writer's buffer, and from there
// to a capture string, a sender callback or a descriptor. When the buffer is full, put calls
// flush_writer, which ends here. Once failed is set, later bytes bypass the sender and the
// descriptor, while capture still collects them. init_writer has to run before capture, hook or
// sender is assigned, since it clears them.
void send(TextWriter* writer, const char* data, std::size_t size) {
  if (writer->capture != nullptr) writer->capture->append(data, size);
  if (writer->failed) return;
  if (writer->sender != nullptr) {
    if (!writer->sender(writer->sender_context, std::string_view(data, size))) {
      writer->failed = true;
    }
    return;
  }
  if (writer->fd < 0) return;
  while (size > 0) {
    ssize_t done = ::write(writer->fd, data, size);
    if (done > 0) {
      data += done;
      size -= static_cast<std::size_t>(done);
      continue;
    }
    if (done < 0 && errno == EINTR) continue;
    // A non-blocking descriptor with no room is not a failure: poll waits without a time limit,
    // then the bytes that remain are tried again.
    if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      struct pollfd wait_for = {writer->fd, POLLOUT, 0};
      if (::poll(&wait_for, 1, -1) >= 0) continue;
    }
    writer->failed = true;  // a closed pipe, a full disk: drop the rest
    return;
  }
}

void put(TextWriter* writer, const char* data, std::size_t size) {
  while (size > 0) {
    // A full buffer is emptied only when more bytes arrive, so n is at least 1 on each round. With
    // 65530 bytes held, a 10-byte piece goes in as 6, then a flush, then 4.
    if (writer->used == kWriterBufferSize) flush_writer(writer);
    std::size_t n = kWriterBufferSize - writer->used;
    if (n > size) n = size;
    std::memcpy(writer->buffer + writer->used, data, n);
    writer->used += n;
    data += n;
    size -= n;
  }
}

// Puts text into the buffer with every line feed turned into CR LF.
void put_text(TextWriter* writer, std::string_view text) {
  while (!text.empty()) {
    const void* lf = std::memchr(text.data(), '\n', text.size());
    std::size_t n = lf == nullptr ? text.size()
                                  : static_cast<const char*>(lf) - text.data();
    put(writer, text.data(), n);
    if (lf == nullptr) return;
    put(writer, "\r\n", 2);
    text.remove_prefix(n + 1);
  }
}

TextWriter g_standard_output;
TextWriter g_standard_error;
bool g_standard_ready = false;

void init_standard() {
  if (g_standard_ready) return;
  init_writer(&g_standard_output, STDOUT_FILENO);
  init_writer(&g_standard_error, STDERR_FILENO);
  g_standard_error.buffered = false;
  g_standard_ready = true;
}

}  // namespace

void init_writer(TextWriter* writer, int fd) {
  writer->fd = fd;
  writer->capture = nullptr;
  // Pipes and files are buffered; a terminal, or -1 for no descriptor, gets each line at once.
  writer->buffered = fd >= 0 && ::isatty(fd) == 0;
  writer->failed = false;
  writer->hook = nullptr;
  writer->hook_context = nullptr;
  writer->sender = nullptr;
  writer->sender_context = nullptr;
  writer->used = 0;
}

void write_line(TextWriter* writer, LineKind kind,
                std::initializer_list<std::string_view> parts) {
  if (writer->hook != nullptr) {
    writer->hook(writer, kind, parts);
  } else {
    for (std::string_view part : parts) put_text(writer, part);
    put(writer, "\r\n", 2);
  }
  if (!writer->buffered) flush_writer(writer);
}

void write_bytes(TextWriter* writer, std::string_view bytes) {
  put(writer, bytes.data(), bytes.size());
}

void flush_writer(TextWriter* writer) {
  if (writer->used == 0) return;
  send(writer, writer->buffer, writer->used);
  // Reset even after a failed send, otherwise put would find the buffer full for ever and never
  // finish.
  writer->used = 0;
}

TextWriter* standard_output() {
  init_standard();
  return &g_standard_output;
}

TextWriter* standard_error() {
  init_standard();
  return &g_standard_error;
}

}  // namespace navu
