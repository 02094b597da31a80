// SPDX-License-Identifier: MIT
#include "navu-export/zip_archive.h"


namespace navu::exporter {
namespace {

// Builds a zip archive in the order the format asks for: begin(), write() and end() for each
// member, or add() for all three, then finish(). The deflater's callback gathers a member's
// compressed bytes in compressed_, and end() writes the local header and the data only once the
// sizes and the checksum are known. Each member written is kept in members_, from which finish()
// makes the central directory.
constexpr std::uint64_t kZipLimit = 0xFFFFFFFFu;
constexpr std::size_t kMemberChunk = 64 * 1024;
constexpr std::uint16_t kVersion = 20;  // deflate, no 64-bit extension
constexpr std::uint16_t kDosTime = 0;
constexpr std::uint16_t kDosDate = (0 << 9) | (1 << 5) | 1;  // 1980-01-01

// Low byte first on any machine, as zip stores its numbers, and bits above the sixteenth are
// dropped: 0x1234 gives the bytes 34 12.
void put16(std::string* out, std::uint32_t value) {
  out->push_back(static_cast<char>(value & 0xFF));
  out->push_back(static_cast<char>((value >> 8) & 0xFF));
}

void put32(std::string* out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

}  // namespace

bool ZipWriter::add(const std::string& name, std::string_view data, std::string* problem) {
  begin(name);
  write(data);
  return end(problem);
}

void ZipWriter::begin(const std::string& name) {
  name_ = name;
  compressed_.clear();
  if (deflater_) {
    deflater_->restart();
  } else {
    // The callback holds this, so the writer must stay at its address from the first begin() on;
    // later members reuse the deflater through restart().
    deflater_ = std::make_unique<ChunkDeflater>(
        kMemberChunk, level_, threads_,
        [this](const DeflatedChunk& chunk) { compressed_ += chunk.data; });
  }
}

void ZipWriter::write(std::string_view data) { deflater_->write(data); }

bool ZipWriter::end(std::string* problem) {
  const bool deflated = deflater_->finish();
  const std::uint64_t size = deflater_->input_size();
  const std::uint32_t crc = deflater_->crc();
  const std::string name = name_;
  if (!deflated) {
    *problem = out_->path() + ": the compression failed";
    return false;
  }
  compressed_ += final_block();
  const std::string& compressed = compressed_;
  // Taken before the header is written: the central directory points at the first byte of the
  // local header.
  const std::uint64_t offset = out_->size();
  // 30 is the fixed length of the local header (4 + 5 * 2 + 3 * 4 + 2 * 2). The check comes before
  // the casts and the writes, so the sizes and the offset fit their 32-bit fields and a refused
  // member puts nothing in the output.
  if (size > kZipLimit || offset + 30 + name.size() + compressed.size() > kZipLimit ||
      members_.size() >= 0xFFFF) {
    *problem = out_->path() + ": more than a zip archive holds (4 GiB, 65535 files)";
    return false;
  }
  Member member{name, crc, static_cast<std::uint32_t>(compressed.size()),
                static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(offset)};
  std::string header;
  put32(&header, 0x04034b50);
  put16(&header, kVersion);
  put16(&header, 0);  // flags
  put16(&header, 8);  // deflate
  put16(&header, kDosTime);
  put16(&header, kDosDate);
  put32(&header, member.crc);
  put32(&header, member.compressed);
  put32(&header, member.size);
  put16(&header, static_cast<std::uint32_t>(name.size()));
  put16(&header, 0);  // no extra field
  header += name;
  out_->write(header);
  out_->write(compressed);
  compressed_.clear();
  members_.push_back(std::move(member));
  return true;
}

bool ZipWriter::finish(std::string* problem) {
  const std::uint64_t start = out_->size();
  std::string directory;
  for (const Member& member : members_) {
    put32(&directory, 0x02014b50);
    put16(&directory, kVersion);  // made by: MS-DOS attributes, version 2.0
    put16(&directory, kVersion);
    put16(&directory, 0);
    put16(&directory, 8);
    put16(&directory, kDosTime);
    put16(&directory, kDosDate);
    put32(&directory, member.crc);
    put32(&directory, member.compressed);
    put32(&directory, member.size);
    put16(&directory, static_cast<std::uint32_t>(member.name.size()));
    put16(&directory, 0);  // extra
    put16(&directory, 0);  // comment
    put16(&directory, 0);  // disk
    put16(&directory, 0);  // internal attributes
    put32(&directory, 0);  // external attributes
    put32(&directory, member.offset);
    directory += member.name;
  }
  if (start + directory.size() + 22 > kZipLimit) {
    *problem = out_->path() + ": more than a zip archive holds (4 GiB, 65535 files)";
    return false;
  }
  // Taken before the end record joins the same string, since that record gives the directory's
  // size without itself.
  const std::size_t directory_size = directory.size();
  put32(&directory, 0x06054b50);
  put16(&directory, 0);
  put16(&directory, 0);
  // The entries on this disk, then those in all: the same number for one disk, kept within 16 bits
  // by end().
  put16(&directory, static_cast<std::uint32_t>(members_.size()));
  put16(&directory, static_cast<std::uint32_t>(members_.size()));
  put32(&directory, static_cast<std::uint32_t>(directory_size));
  put32(&directory, static_cast<std::uint32_t>(start));
  put16(&directory, 0);  // comment
  out_->write(directory);
  if (!out_->flush()) {
    *problem = write_problem(out_->path(), out_->error());
    return false;
  }
  return true;
}

}  // namespace navu::exporter
