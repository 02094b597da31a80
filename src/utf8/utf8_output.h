// Output for UTF-8 terminals: a line hook for navu's writers that converts
// every line from Shift_JIS to UTF-8, ends it with a plain line feed and,
// where wanted, shows header and headword lines in bold.
#pragma once

#include <string>
#include <string_view>

#include "platform/text_writer.h"
#include "utf8/converter.h"

namespace navu {

struct Utf8Output {
  Converter* from_shift_jis = nullptr;  // from Shift_JIS to UTF-8
  bool bold_headings = false;           // header and headword lines in bold
};

// Makes `writer` send its lines through `output`, which must outlive the
// writer's use; detach_utf8_output() restores navu's own text mode.
void attach_utf8_output(TextWriter* writer, Utf8Output* output);
void detach_utf8_output(TextWriter* writer);

// Writes Shift_JIS text as UTF-8. A byte sequence that is not valid CP932
// becomes one U+FFFD, and the text behind it is converted as usual.
void write_shift_jis_as_utf8(TextWriter* writer, Converter* from_shift_jis,
                             std::string_view text);

// The same, appended to a string.
void append_shift_jis_as_utf8(std::string* out, Converter* from_shift_jis, std::string_view text);

}  // namespace navu
