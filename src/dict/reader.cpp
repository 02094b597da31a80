#include "dict/reader.h"

#include <cstdint>
#include <cstring>

#include "dict/key.h"
#include "dict/match.h"
#include "platform/memory.h"

namespace navu {
namespace {

constexpr char kArrow[] = "\x81\xA8";  // "→" in Shift_JIS

bool opens_entry(std::string_view line) { return !line.empty() && line[0] == '#'; }

bool ends_entry(std::string_view line) { return line.empty() || line[0] == '#'; }

std::string_view headword_key(std::string_view headword_line) {
  std::string_view text = headword_line.substr(1);
  return text.substr(0, key_length(text));
}

// The lines of one dictionary, with the offset at which the last one began
// (kept only in full-text mode, where entries are re-read from there).
struct LineSource {
  TextFile* stream;
  char* buffer;
  bool track_offsets;
  std::int64_t line_start = 0;
  std::string_view line;

  bool next() {
    if (track_offsets) line_start = tell_text_file(stream);
    Piece piece;
    if (!read_piece(stream, buffer, &piece)) return false;
    line = piece.text();
    return true;
  }
};

bool skip_preamble(TextFile* stream, char* buffer) {
  Piece piece;
  while (read_piece(stream, buffer, &piece)) {
    if (piece.size > 0 && piece.data[0] == '-') return true;
  }
  return false;
}

}  // namespace

void collect_reference(WordList* words, std::string_view line) {
  const void* arrow = ::memmem(line.data(), line.size(), kArrow, 2);
  if (arrow == nullptr) return;
  std::string_view text = line.substr(static_cast<const char*>(arrow) - line.data() + 2);
  std::string_view key = text.substr(0, key_length(text));
  if (word_list_contains(words, key)) return;
  append_word(words, key);  // without memory the reference is dropped
}

int scan_dictionary(const SearchContext& context, const WordNode* node,
                    std::string_view display_name, TextFile* stream) {
  const Settings& settings = *context.settings;
  char* buffer = static_cast<char*>(allocate(kLineBufferSize));
  if (buffer == nullptr) return -1;
  if (!skip_preamble(stream, buffer)) {
    release(buffer);
    return -1;
  }

  const std::string_view word(node->word, node->length);
  LineSource lines{stream, buffer, settings.full_text, 0, {}};
  bool pending = false;  // lines.line ended the previous entry, not yet looked at
  bool header_printed = false;

  for (;;) {
    if (!pending && !lines.next()) break;
    pending = false;
    if (!opens_entry(lines.line)) continue;

    const std::int64_t entry_start = lines.line_start;
    bool matched = match_headword(settings, word, headword_key(lines.line)) == 0;
    while (!matched) {
      if (!lines.next()) goto end_of_file;
      if (ends_entry(lines.line)) {
        pending = true;
        break;
      }
      if (settings.full_text && line_contains_word(settings, lines.line, word) == 0) {
        // Print the entry whole: go back to its headword line.
        seek_text_file(stream, entry_start);
        if (!lines.next()) goto end_of_file;
        matched = true;
      }
    }
    if (!matched) continue;

    if (!header_printed) {
      if ((settings.quiet_mask & kQuietHeader) == 0) {
        write_line(context.out, LineKind::kHeader, {"--- ", display_name, " ---"});
      }
      header_printed = true;
    }
    LineKind kind = LineKind::kHeadword;
    for (;;) {
      if (settings.follow_references) collect_reference(context.words, lines.line);
      write_line(context.out, kind, {lines.line});
      kind = LineKind::kBody;
      if (!lines.next()) goto end_of_file;
      if (ends_entry(lines.line)) {
        pending = true;
        break;
      }
    }
  }

end_of_file:
  release(buffer);
  return 0;
}

}  // namespace navu
