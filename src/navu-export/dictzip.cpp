// SPDX-License-Identifier: MIT
#include "navu-export/dictzip.h"

#include <cerrno>

namespace navu::exporter {
namespace {

// Collects a text as separately compressed chunks and puts them together as one gzip file. The
// callback given to the deflater appends each chunk to the scratch file and its size to sizes_;
// finish() then builds the header from those sizes, copies the chunks in behind it and adds the
// trailer. Text goes in through write(), and finish() comes last. Numbers go out least significant
// byte first: 0x12345678 becomes 78 56 34 12.
void put16(std::string* out, std::uint32_t value) {
  out->push_back(static_cast<char>(value & 0xFF));
  out->push_back(static_cast<char>((value >> 8) & 0xFF));
}

void put32(std::string* out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

}  // namespace

DictzipWriter::DictzipWriter(OutputFile* out, int scratch, const std::string& scratch_name,
                             int level, unsigned threads)
    : out_(out),
      deflater_(kDictzipChunk, level, threads, [this](const DeflatedChunk& chunk) {
        // A refused chunk leaves a gap in the scratch file; that does not matter, since finish()
        // writes nothing to out_ once oversized_ is set.
        if (chunk.data.size() > 0xFFFF || sizes_.size() >= kDictzipMaxChunks) {
          oversized_ = true;
          return;
        }
        sizes_.push_back(static_cast<std::uint16_t>(chunk.data.size()));
        scratch_.write(chunk.data);
      }) {
  scratch_.adopt(scratch, scratch_name);
}

bool DictzipWriter::finish(std::string* problem) {
  // A .dict.dz lists one chunk at least, empty as it may be.
  const bool compressed = deflater_.finish(true);
  if (!compressed) {
    *problem = out_->path() + ": the compression failed";
    return false;
  }
  if (oversized_ || deflater_.input_size() > kDictzipMaxText) {
    *problem = out_->path() + ": more text than a .dict.dz can hold (" +
               std::to_string(kDictzipMaxText) + " bytes); --no-compress writes a plain .dict";
    return false;
  }
  // Done before anything goes to out_, because copy_from() reads the chunks back through the bare
  // descriptor.
  if (!scratch_.flush()) {
    *problem = write_problem(scratch_.path(), scratch_.error());
    return false;
  }
  std::string header;
  header += "\x1f\x8b\x08";
  header.push_back(0x04);  // FEXTRA
  put32(&header, 0);       // no time: the same text gives the same file
  header.push_back(0x02);  // the slowest, best compression
  header.push_back(0x03);  // Unix
  // Ten bytes are "RA", its length and three 16-bit numbers. Three chunks give 16 here, and 12 for
  // the subfield, which leaves out its own name and length.
  const std::size_t extra = 10 + 2 * sizes_.size();
  put16(&header, static_cast<std::uint32_t>(extra));
  header += "RA";
  put16(&header, static_cast<std::uint32_t>(extra - 4));
  put16(&header, 1);  // version
  put16(&header, kDictzipChunk);
  put16(&header, static_cast<std::uint32_t>(sizes_.size()));
  for (std::uint16_t size : sizes_) put16(&header, size);
  out_->write(header);
  out_->copy_from(scratch_.fd(), scratch_.size());
  std::string tail = final_block();
  put32(&tail, deflater_.crc());
  // kDictzipMaxText is 1,910,516,030 bytes, so the mask cuts nothing off.
  put32(&tail, static_cast<std::uint32_t>(deflater_.input_size() & 0xFFFFFFFFu));
  out_->write(tail);
  scratch_.close();
  // The writes above are not checked one by one; a failure shows here.
  if (!out_->flush()) {
    *problem = write_problem(out_->path(), out_->error());
    return false;
  }
  return true;
}

}  // namespace navu::exporter
