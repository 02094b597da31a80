// SPDX-License-Identifier: MIT
// The article file that StarDict and dictd share the form of: NAME.dict,
// plain text, or NAME.dict.dz (dictzip.h), one of a set of output files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "navu-export/dictzip.h"
#include "navu-export/output_files.h"

namespace navu::exporter {

class DictData {
 public:
  // The file's name for the base name: NAME.dict.dz, or NAME.dict.
  static std::string file_name(const std::string& base, bool compress);

  // Adds the file to `set`. Null with *problem set when it cannot be made.
  static std::unique_ptr<DictData> create(OutputSet* set, const std::string& base, bool compress,
                                          int level, unsigned threads, std::string* problem);

  void write(std::string_view text);
  // The offset the next byte of text will have.
  std::uint64_t size() const;
  // False once a write has failed.
  bool ok() const;
  // Completes the file; false with *problem set when it could not be written.
  bool finish(std::string* problem);

 private:
  OutputFile* file_ = nullptr;
  std::unique_ptr<DictzipWriter> zip_;
};

}  // namespace navu::exporter
