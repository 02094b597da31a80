// SPDX-License-Identifier: MIT
#include "navu-export/chunk_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace navu::exporter {

// One thread's compressor, set up once and reset for every chunk; zlib's
// default memory level, as most gzip files are made.
struct Compressor {
 public:
  // Negative window bits ask zlib for raw deflate data, without header or checksum, so that the
  // chunks can stand one after another in a single stream.
  explicit Compressor(int level) {
    ok_ = deflateInit2(&stream_, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  }
  ~Compressor() {
    if (ok_) deflateEnd(&stream_);
  }
  // A copy would share zlib's internal state, and both destructors would end it.
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;

  // The reset drops all history, so no chunk refers back to an earlier one and each can be
  // inflated alone.
  bool compress(std::string_view input, std::vector<char>* output) {
    if (!ok_ || deflateReset(&stream_) != Z_OK) return false;
    // Room for the worst case and the flush's empty stored block.
    output->resize(deflateBound(&stream_, static_cast<uLong>(input.size())) + 64);
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream_.avail_in = static_cast<uInt>(input.size());
    stream_.next_out = reinterpret_cast<Bytef*>(output->data());
    stream_.avail_out = static_cast<uInt>(output->size());
    // A full flush ends the output on a byte boundary without marking the last block, so another
    // chunk may follow it. If no output room is left, the flush may be incomplete, which counts as
    // failure.
    const int status = deflate(&stream_, Z_FULL_FLUSH);
    if (status != Z_OK || stream_.avail_in != 0 || stream_.avail_out == 0) return false;
    output->resize(output->size() - stream_.avail_out);
    return true;
  }

 private:
  z_stream stream_{};
  bool ok_ = false;
};

// Finishing a stream that got no input yields just an empty block marked as the last, which ends a
// row of chunks. Returns "" on failure.
std::string final_block() {
  z_stream stream{};
  std::string out(16, '\0');
  if (deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&stream, Z_FINISH);
  out.resize(out.size() - stream.avail_out);
  deflateEnd(&stream);
  return status == Z_STREAM_END ? out : std::string();
}

ChunkDeflater::ChunkDeflater(std::size_t chunk_size, int level, unsigned threads, Sink sink)
    : chunk_size_(chunk_size), level_(level), sink_(std::move(sink)) {
  // hardware_concurrency() may return 0 when the number is unknown, hence the lower bound of one
  // thread.
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  batch_chunks_ = std::max<std::size_t>(2, threads);
  filling_ = &batches_[0];
  filling_->input.reserve(batch_chunks_ * chunk_size_);
  crc_ = static_cast<std::uint32_t>(crc32(0, Z_NULL, 0));
  for (unsigned i = 0; i < threads; ++i) {
    compressors_.push_back(std::make_unique<Compressor>(level_));
    // The worker keeps a pointer to the Compressor itself, which stays put when compressors_ grows
    // and moves its unique_ptrs.
    Compressor* compressor = compressors_.back().get();
    workers_.emplace_back([this, compressor] { work(compressor); });
  }
}

ChunkDeflater::~ChunkDeflater() {
  {
    // Set under the mutex, so that a worker between testing its condition and going to sleep
    // cannot miss the wake-up.
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void ChunkDeflater::work(Compressor* own) {
  Compressor& compressor = *own;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    // Reached with an empty queue only when stopping, so chunks already queued are still
    // compressed before the threads end.
    if (queue_.empty()) return;
    auto [batch, index] = queue_.front();
    queue_.pop_front();
    // Compression runs unlocked: each index is taken from the queue by one worker, which alone
    // writes that output and checksum. The batch's shared done and failed are changed under the
    // mutex again.
    lock.unlock();
    const std::size_t begin = index * chunk_size_;
    const std::string_view input = std::string_view(batch->input).substr(begin, chunk_size_);
    const bool ok = compressor.compress(input, &batch->output[index]);
    batch->crcs[index] = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(input.data()), static_cast<uInt>(input.size())));
    lock.lock();
    if (!ok) batch->failed = true;
    if (++batch->done == batch->chunks) chunk_done_.notify_all();
  }
}

void ChunkDeflater::submit(Batch* batch) {
  const std::size_t size = batch->input.size();
  // Rounded up: 250 bytes in chunks of 100 make 3. An empty batch still makes one chunk, which
  // finish() uses for empty input.
  batch->chunks = size == 0 ? 1 : (size + chunk_size_ - 1) / chunk_size_;
  batch->output.resize(batch->chunks);
  // Room for each chunk's worst case, made here rather than on the threads.
  for (std::vector<char>& output : batch->output) output.reserve(chunk_size_ + chunk_size_ / 16 + 128);
  batch->crcs.assign(batch->chunks, 0);
  batch->done = 0;
  batch->failed = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t i = 0; i < batch->chunks; ++i) queue_.emplace_back(batch, i);
  }
  work_ready_.notify_all();
}

// Waits for the whole batch, then hands its chunks to the sink in input order, whichever thread
// finished first. After a failure nothing more is delivered until restart(). The input is emptied,
// so the batch can be filled again.
void ChunkDeflater::wait_and_deliver(Batch* batch) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    chunk_done_.wait(lock, [batch] { return batch->done == batch->chunks; });
  }
  if (batch->failed) failed_ = true;
  for (std::size_t i = 0; i < batch->chunks && !failed_; ++i) {
    // The last chunk may be short: with 250 bytes in chunks of 100, i = 2 gives min(100, 250 -
    // 200) = 50.
    const std::size_t size =
        std::min(chunk_size_, batch->input.size() - std::min(batch->input.size(), i * chunk_size_));
    // Joins the chunk's own checksum to that of the text before it, which needs the chunk's
    // uncompressed length.
    crc_ = static_cast<std::uint32_t>(crc32_combine(crc_, batch->crcs[i], static_cast<z_off_t>(size)));
    sink_({std::string_view(batch->output[i].data(), batch->output[i].size()), size, batch->crcs[i]});
  }
  batch->input.clear();
}

// Works with two batches: one is filled here while the workers compress the other. The sink is
// called on the caller's thread, from here or from finish().
void ChunkDeflater::write(std::string_view text) {
  total_ += text.size();
  const std::size_t capacity = batch_chunks_ * chunk_size_;
  while (!text.empty()) {
    const std::size_t room = capacity - filling_->input.size();
    const std::size_t take = std::min(room, text.size());
    filling_->input.append(text.data(), take);
    text.remove_prefix(take);
    if (filling_->input.size() < capacity) break;
    // A full batch: the one before must be done before this one goes.
    if (in_flight_ != nullptr) wait_and_deliver(in_flight_);
    submit(filling_);
    in_flight_ = filling_;
    // The other batch is free by now: it is either unused so far or the one just delivered and
    // emptied.
    filling_ = filling_ == &batches_[0] ? &batches_[1] : &batches_[0];
    filling_->input.reserve(capacity);
  }
}

// Resets only the sums and the failure mark, not text still buffered or in flight, so it belongs
// after finish(), which leaves neither.
void ChunkDeflater::restart() {
  total_ = 0;
  crc_ = static_cast<std::uint32_t>(crc32(0, Z_NULL, 0));
  failed_ = false;
}

// The batch in flight goes first, as its text precedes what is still being filled. When the text
// ended exactly on a full batch, nothing is left and no extra chunk is made; empty_chunk matters
// only when no text was written at all.
bool ChunkDeflater::finish(bool empty_chunk) {
  if (in_flight_ != nullptr) wait_and_deliver(in_flight_);
  in_flight_ = nullptr;
  if (!filling_->input.empty() || (empty_chunk && total_ == 0)) {
    submit(filling_);
    wait_and_deliver(filling_);
  }
  return !failed_;
}

}  // namespace navu::exporter
