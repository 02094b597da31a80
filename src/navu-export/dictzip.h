// SPDX-License-Identifier: MIT
// Writing a .dict.dz: a gzip file whose one member is deflated in chunks of
// kDictzipChunk bytes of text, each compressed on its own (chunk_deflate.h),
// with the compressed size of every chunk listed in the header's extra
// field (the subfield "RA", version 1), so that a reader inflates only the
// chunks that hold the bytes it wants. The layout is that of the dictzip
// tool: the header (magic, deflate, FEXTRA, a fixed time of 0, the RA
// subfield: version, chunk length, chunk count, the sizes), the chunks, an
// empty final block, the CRC-32 and the length of the text.
//
// The header's size depends on the number of chunks, known only at the end:
// the chunks go to a scratch file first and are copied in behind the
// header by finish().
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "navu-export/chunk_deflate.h"
#include "navu-export/output_files.h"

namespace navu::exporter {

// The dictzip tool's chunk length: the largest whose worst-case compressed
// size still fits the 16 bits the header gives each chunk.
constexpr std::size_t kDictzipChunk = 58315;
// The most chunks the header's 16-bit extra length can list.
constexpr std::size_t kDictzipMaxChunks = (0xFFFF - 10) / 2;
// The most text a .dict.dz can hold.
constexpr std::uint64_t kDictzipMaxText = std::uint64_t{kDictzipMaxChunks} * kDictzipChunk;

class DictzipWriter {
 public:
  // Compressed chunks go to `scratch` (an open descriptor the writer owns
  // from now on) until finish() writes the whole file to `out`.
  DictzipWriter(OutputFile* out, int scratch, const std::string& scratch_name, int level,
                unsigned threads);

  void write(std::string_view text) { deflater_.write(text); }
  // Bytes of text written so far: the offset the next byte will have.
  std::uint64_t size() const { return deflater_.input_size(); }
  // False once writing cannot succeed (the scratch file failed, or the text
  // outgrew what the format holds).
  bool ok() const { return scratch_.ok() && !oversized_; }

  // Writes the file. False when it cannot be (a failure to write, which
  // `out` or the scratch file holds, or more text than a .dict.dz holds).
  bool finish(std::string* problem);

 private:
  OutputFile* out_;
  OutputFile scratch_;
  std::vector<std::uint16_t> sizes_;
  bool oversized_ = false;
  ChunkDeflater deflater_;
};

}  // namespace navu::exporter
