// SPDX-License-Identifier: MIT
// A zip archive written member by member, for the Yomitan export: each
// member's text handed over in pieces and deflated as it comes
// (chunk_deflate.h, on several threads) into memory, then its local header
// and data written; the central directory and the end record
// close the archive. Every member has the same fixed time (1980-01-01
// 00:00) and no extra fields, so that the same members in the same order
// make the same bytes. Archives beyond what a zip without its 64-bit
// extension holds (4 GiB, 65535 members) are refused.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "navu-export/chunk_deflate.h"
#include "navu-export/output_files.h"

namespace navu::exporter {

class ZipWriter {
 public:
  ZipWriter(OutputFile* out, int level, unsigned threads)
      : out_(out), level_(level), threads_(threads) {}

  // Adds the member `name` (ASCII) holding `data`. False with *problem set
  // when the archive would grow too large or the compression fails.
  bool add(const std::string& name, std::string_view data, std::string* problem);
  // The same in pieces: begin(), write() as often as need be, end().
  void begin(const std::string& name);
  void write(std::string_view data);
  bool end(std::string* problem);
  // Writes the central directory and the end record.
  bool finish(std::string* problem);

 private:
  struct Member {
    std::string name;
    std::uint32_t crc;
    std::uint32_t compressed;
    std::uint32_t size;
    std::uint32_t offset;
  };
  OutputFile* out_;
  int level_;
  unsigned threads_;
  std::vector<Member> members_;
  std::string name_;
  std::string compressed_;
  std::unique_ptr<ChunkDeflater> deflater_;
};

}  // namespace navu::exporter
