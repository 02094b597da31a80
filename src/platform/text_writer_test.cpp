// SPDX-License-Identifier: MIT
#include "platform/text_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

namespace navu {
namespace {

// Checks a writer's conversion, buffering, order, failure handling and hook by looking at the
// bytes that come out. Some tests use descriptor -1 with a capture string, the others a pipe or
// /dev/full to get real write results. This helper reads until end of file or an error, so a pipe
// whose write end is still open must be non-blocking, or the read would wait for ever.
std::string read_fd(int fd) {
  std::string all;
  char chunk[4096];
  ssize_t n;
  while ((n = ::read(fd, chunk, sizeof chunk)) > 0) all.append(chunk, static_cast<std::size_t>(n));
  return all;
}

TEST(TextWriterTest, LineFeedsGoOutAsCarriageReturnLineFeed) {
  auto writer = std::make_unique<TextWriter>();
  std::string seen;
  init_writer(writer.get(), -1);
  writer->capture = &seen;
  // The line feed inside a part becomes CR LF, but the borders between parts add nothing, so b and
  // c end up side by side. A line with one empty part gives just the closing CR LF.
  write_line(writer.get(), LineKind::kBody, {"a\nb", "", "c"});
  write_line(writer.get(), LineKind::kBody, {""});
  flush_writer(writer.get());
  EXPECT_EQ(seen, "a\r\nbc\r\n\r\n");
}

TEST(TextWriterTest, BufferedOutputArrivesWholeAtFlush) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
  auto writer = std::make_unique<TextWriter>();
  init_writer(writer.get(), fds[1]);
  ASSERT_TRUE(writer->buffered);  // a pipe is no terminal
  write_line(writer.get(), LineKind::kBody, {"held"});
  // The six bytes are still in the writer's buffer, so the read fails on an empty pipe and read_fd
  // returns an empty string.
  EXPECT_EQ(read_fd(fds[0]), "");
  flush_writer(writer.get());
  EXPECT_EQ(read_fd(fds[0]), "held\r\n");

  writer->buffered = false;
  write_line(writer.get(), LineKind::kMessage, {"at once"});
  EXPECT_EQ(read_fd(fds[0]), "at once\r\n");
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(TextWriterTest, LargeOutputIsKeptInOrder) {
  auto writer = std::make_unique<TextWriter>();
  std::string seen, expected;
  init_writer(writer.get(), -1);
  writer->capture = &seen;
  for (int i = 0; i < 20000; ++i) {
    std::string line = "line " + std::to_string(i);
    write_line(writer.get(), LineKind::kBody, {line});
    expected += line + "\r\n";
  }
  flush_writer(writer.get());
  EXPECT_EQ(seen, expected);
}

TEST(TextWriterTest, WriteFailuresAreIgnored) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);  // nobody reads: writes fail with EPIPE (SIGPIPE ignored)
  signal(SIGPIPE, SIG_IGN);
  auto writer = std::make_unique<TextWriter>();
  init_writer(writer.get(), fds[1]);
  // 10000 lines of 6 bytes make 60000, less than the 65536 the buffer holds, so the first write
  // happens in flush_writer.
  for (int i = 0; i < 10000; ++i) write_line(writer.get(), LineKind::kBody, {"lost"});
  flush_writer(writer.get());
  EXPECT_TRUE(writer->failed);
  ::close(fds[1]);

  int full = ::open("/dev/full", O_WRONLY);
  if (full >= 0) {
    // Setting the writer up again clears failed, so the check below depends on this descriptor
    // alone.
    init_writer(writer.get(), full);
    write_line(writer.get(), LineKind::kBody, {"lost"});
    flush_writer(writer.get());
    EXPECT_TRUE(writer->failed);
    ::close(full);
  }
}

void shout(TextWriter* writer, LineKind kind, std::initializer_list<std::string_view> parts) {
  write_bytes(writer, kind == LineKind::kHeader ? "H:" : "-:");
  for (std::string_view part : parts) write_bytes(writer, part);
  write_bytes(writer, "|");
}

TEST(TextWriterTest, LineHookReplacesTheConversion) {
  auto writer = std::make_unique<TextWriter>();
  std::string seen;
  init_writer(writer.get(), -1);
  writer->capture = &seen;
  writer->hook = shout;
  write_line(writer.get(), LineKind::kHeader, {"--- ", "D", " ---"});
  // The line feed stays single because put_text is not reached when a hook is set.
  write_line(writer.get(), LineKind::kBody, {"x\ny"});
  flush_writer(writer.get());
  EXPECT_EQ(seen, "H:--- D ---|-:x\ny|");
}

}  // namespace
}  // namespace navu
