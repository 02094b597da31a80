// SPDX-License-Identifier: MIT
#include "navu-export/dict_data.h"

namespace navu::exporter {

// Writes article text into one file of an output set, either plainly or through a DictzipWriter;
// whether zip_ is set decides the path in each member after create(). The text goes in by write(),
// and finish() completes the file after the last of it.
std::string DictData::file_name(const std::string& base, bool compress) {
  return base + (compress ? ".dict.dz" : ".dict");
}

std::unique_ptr<DictData> DictData::create(OutputSet* set, const std::string& base,
                                           bool compress, int level, unsigned threads,
                                           std::string* problem) {
  auto data = std::unique_ptr<DictData>(new DictData);
  const std::string name = file_name(base, compress);
  data->file_ = set->add(name, problem);
  if (data->file_ == nullptr) return nullptr;
  if (compress) {
    // Only the compressed form asks the set for a scratch descriptor; a negative one means
    // failure.
    const int scratch = set->scratch(problem);
    if (scratch < 0) return nullptr;
    data->zip_ = std::make_unique<DictzipWriter>(data->file_, scratch, set->path_of(name), level,
                                                 threads);
  }
  return data;
}

void DictData::write(std::string_view text) {
  if (zip_) {
    zip_->write(text);
  } else {
    file_->write(text);
  }
}

std::uint64_t DictData::size() const { return zip_ ? zip_->size() : file_->size(); }

// The file is asked in both forms, since the zip writer's output goes to it too.
bool DictData::ok() const { return file_->ok() && (!zip_ || zip_->ok()); }

bool DictData::finish(std::string* problem) {
  if (zip_) return zip_->finish(problem);
  if (!file_->flush()) {
    *problem = write_problem(file_->path(), file_->error());
    return false;
  }
  return true;
}

}  // namespace navu::exporter
