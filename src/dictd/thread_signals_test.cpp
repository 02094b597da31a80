// SPDX-License-Identifier: MIT
#include "dictd/thread_signals.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/text_file.h"
#include "process.h"

namespace navu::dictd {
namespace {

using navu::testing::TempDir;

struct Cut {
  std::string path;
  bool done = false;
};

// Cuts the file to one page once the reader moves its window past it.
void cut_after_first_page(void* context, std::int64_t offset) {
  auto* cut = static_cast<Cut*>(context);
  if (cut->done || offset < 4096) return;
  cut->done = true;
  ASSERT_EQ(::truncate(cut->path.c_str(), 4096), 0);
}

// A thread started under the guard takes no SIGTERM, and still reads a
// mapped file that is cut short under it to where it was cut: its SIGBUS
// is not blocked, so the reader's handler ends the file there.
TEST(NoSignalsForNewThreads, AThreadTakesNoSignalsButReadsAFileCutShortUnderIt) {
  TempDir dir;
  const std::string path = dir.file("cut.dic");
  std::string lines;
  while (lines.size() < 5 * 4096) lines += "a line of the dictionary\n";
  navu::testing::write_file(path, lines);
  Cut cut{path};
  bool terms_blocked = false;
  std::size_t bytes = 0;
  {
    const NoSignalsForNewThreads blocked;
    std::thread reader([&] {
      sigset_t mask;
      ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
      terms_blocked = ::sigismember(&mask, SIGTERM) == 1;
      auto file = std::make_unique<TextFile>();
      ReadHooks hooks;
      hooks.block_size = 256;  // the window moves on 256 bytes at a time
      hooks.before_read = cut_after_first_page;
      hooks.context = &cut;
      ASSERT_TRUE(open_text_file(file.get(), path.c_str(), hooks));
      std::vector<char> buffer(kLineBufferSize);
      Piece piece;
      while (read_piece(file.get(), buffer.data(), &piece)) bytes += piece.size + (piece.ends_line ? 1 : 0);
    });
    reader.join();
  }
  EXPECT_TRUE(terms_blocked);
  EXPECT_TRUE(cut.done);
  EXPECT_EQ(bytes, 4096u);
}

}  // namespace
}  // namespace navu::dictd
