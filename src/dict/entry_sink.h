// SPDX-License-Identifier: MIT
// Where a scan hands what it finds. A scan of one dictionary calls header()
// once, before the first line of its first matching entry (unless the quiet
// mask hides header lines), and then line() for every line of every
// matching entry: the headword line first (LineKind::kHeadword), then each
// body line (LineKind::kBody), the bytes as they were read, without their
// line feed. The views are valid only during the call.
#pragma once

#include <string_view>

#include "platform/text_writer.h"

namespace navu {

class EntrySink {
 public:
  virtual void header(std::string_view display_name) = 0;
  // Returns false to end the scan after this line, as if the file ended.
  virtual bool line(LineKind kind, std::string_view text) = 0;

 protected:
  ~EntrySink() = default;
};

// Prints to a writer: the header line "--- NAME ---", then the lines.
class WriterSink final : public EntrySink {
 public:
  explicit WriterSink(TextWriter* out) : out_(out) {}
  void header(std::string_view display_name) override;
  bool line(LineKind kind, std::string_view text) override;

 private:
  TextWriter* out_;
};

}  // namespace navu
