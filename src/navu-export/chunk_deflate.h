// SPDX-License-Identifier: MIT
// Raw deflate (no zlib or gzip wrapper) of a stream cut into chunks of a
// fixed size, compressed on several threads at once. Each chunk is
// compressed on its own, from a fresh state, and ends on a full flush: it
// is byte aligned and refers to nothing before it. The chunks put one after
// another, followed by final_block(), are one valid deflate stream, and any
// chunk inflates alone from its first byte (what dictzip's random access
// rests on).
//
// The text is handed over with write(); whole chunks go to the threads in
// batches while the caller goes on writing, and the compressed chunks come
// back, in order, through the sink on the caller's thread. Memory stays at
// two batches, whatever the stream's length.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace navu::exporter {

struct DeflatedChunk {
  std::string_view data;    // the compressed bytes
  std::size_t input_size;   // bytes of text it holds
  std::uint32_t crc;        // CRC-32 of that text
};

struct Compressor;  // chunk_deflate.cpp's own

class ChunkDeflater {
 public:
  using Sink = std::function<void(const DeflatedChunk&)>;

  // `threads` 0: one per processor. `level`: zlib's 1 to 9.
  ChunkDeflater(std::size_t chunk_size, int level, unsigned threads, Sink sink);
  ~ChunkDeflater();
  ChunkDeflater(const ChunkDeflater&) = delete;
  ChunkDeflater& operator=(const ChunkDeflater&) = delete;

  void write(std::string_view text);
  // Compresses what is left (the last chunk may be short, or empty when
  // nothing at all was written and `empty_chunk` is set) and hands every
  // chunk to the sink. False when zlib failed.
  bool finish(bool empty_chunk = false);

  // After finish(): ready for another stream, on the same threads.
  void restart();

  std::uint64_t input_size() const { return total_; }
  std::uint32_t crc() const { return crc_; }
  std::size_t chunk_size() const { return chunk_size_; }

 private:
  struct Batch {
    std::string input;
    std::vector<std::vector<char>> output;
    std::vector<std::uint32_t> crcs;
    std::size_t chunks = 0;
    std::size_t done = 0;
    bool failed = false;
  };
  void submit(Batch* batch);
  void wait_and_deliver(Batch* batch);
  void work(Compressor* compressor);

  std::size_t chunk_size_;
  int level_;
  Sink sink_;
  std::size_t batch_chunks_;
  Batch batches_[2];
  Batch* filling_;
  Batch* in_flight_ = nullptr;
  std::uint64_t total_ = 0;
  std::uint32_t crc_ = 0;
  bool failed_ = false;

  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable chunk_done_;
  std::deque<std::pair<Batch*, std::size_t>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
  // The threads' compressors, made on the caller's thread (their state
  // then comes from its heap, not one more heap per thread).
  std::vector<std::unique_ptr<Compressor>> compressors_;
};

// The empty final block that closes a stream of chunks.
std::string final_block();

}  // namespace navu::exporter
