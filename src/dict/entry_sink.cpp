// SPDX-License-Identifier: MIT
#include "dict/entry_sink.h"

namespace navu {

void WriterSink::header(std::string_view display_name) {
  write_line(out_, LineKind::kHeader, {"--- ", display_name, " ---"});
}

bool WriterSink::line(LineKind kind, std::string_view text) {
  write_line(out_, kind, {text});
  // Printing never ends a scan early.
  return true;
}

}  // namespace navu
