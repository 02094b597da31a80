// SPDX-License-Identifier: MIT
#include "navu-export/article_assembler.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace navu::exporter {

// Turns a stream of entries into one unbroken article per key. add() sends an entry either
// straight to the article file or, for a scattered key, to the scratch file with a Part noting its
// place; finish() comes once after the last add() and turns the parts into articles. Both paths
// share open_key_ and open_at_, which describe the article now being written, and close_open()
// reports it through written_.
ArticleAssembler::ArticleAssembler(DictData* data, const Glossary* glossary, ArticleStyle style,
                                   int scratch, const std::string& scratch_name, Written written)
    : data_(data), glossary_(glossary), style_(style), written_(std::move(written)) {
  scratch_.adopt(scratch, scratch_name);
  parts_.reserve(glossary->scattered_entries());
}

void ArticleAssembler::close_open() {
  if (open_key_ == KeyTable::kNone) return;
  data_->write(style_.close);
  // The size is taken after the closing text, so the reported range covers the opening and closing
  // texts too.
  written_(open_key_, open_at_, data_->size() - open_at_);
  open_key_ = KeyTable::kNone;
}

void ArticleAssembler::add(std::uint32_t key, std::string_view text) {
  if (glossary_->scattered(key)) {
    // Noted before the write, while the scratch file's size is still the offset at which this text
    // will begin. The open article is left alone, so a scattered entry amid another key's entries
    // does not split that article.
    parts_.push_back({key, static_cast<std::uint32_t>(text.size()), scratch_.size()});
    scratch_.write(text);
    return;
  }
  if (key == open_key_) {
    data_->write(style_.between);
  } else {
    close_open();
    open_key_ = key;
    open_at_ = data_->size();
    data_->write(style_.open);
  }
  data_->write(text);
}

bool ArticleAssembler::finish(std::string* problem) {
  close_open();
  // The texts are read back through the descriptor below, which would miss anything still buffered
  // in the writer.
  if (!scratch_.flush()) {
    *problem = write_problem(scratch_.path(), scratch_.error());
    return false;
  }
  // By key, each key's entries in file order.
  std::stable_sort(parts_.begin(), parts_.end(),
                   [](const Part& a, const Part& b) { return a.key < b.key; });
  std::string text;
  for (std::size_t i = 0; i < parts_.size() && data_->ok(); ++i) {
    const Part& part = parts_[i];
    const bool first = i == 0 || parts_[i - 1].key != part.key;
    if (first) {
      open_key_ = part.key;
      open_at_ = data_->size();
      data_->write(style_.open);
    } else {
      data_->write(style_.between);
    }
    text.resize(part.size);
    std::size_t done = 0;
    while (done < part.size) {
      // pread() may return less than asked, so it is repeated until the part is whole; 0 means
      // that the file ends too early.
      const ssize_t got = ::pread(scratch_.fd(), text.data() + done, part.size - done,
                                  static_cast<off_t>(part.at + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        *problem = scratch_.path() + ": cannot read back the scratch file";
        return false;
      }
      done += static_cast<std::size_t>(got);
    }
    data_->write(text);
    if (i + 1 == parts_.size() || parts_[i + 1].key != part.key) close_open();
  }
  // Swapping with an empty vector gives the memory back, which clear() would not.
  std::vector<Part>().swap(parts_);
  scratch_.close();
  return true;
}

}  // namespace navu::exporter
