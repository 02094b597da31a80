#include "utf8/utf8_output.h"

#include <cstddef>

#include "sjis/char_unit.h"
#include "utf8/kept_character.h"
#include "utf8/utf8.h"

namespace navu {
namespace {

constexpr std::string_view kBold = "\x1b[1m";
constexpr std::string_view kPlain = "\x1b[0m";

bool is_sjis_trail(unsigned char byte) {
  return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

// How many bytes the U+FFFD for an unreadable sequence at the start of
// `text` stands for: a lead byte and a trail byte that make no character
// together go as one, and so does a kept character cut short (a piece
// ended inside it); any other byte goes alone, so that a lead byte
// followed by, say, an ASCII letter keeps the letter.
std::size_t unreadable_size(std::string_view text) {
  if (static_cast<unsigned char>(text[0]) == kKeptMark) {
    std::size_t n = 1;
    while (n < text.size() && n < kKeptSize && read_kept_digit(text[n])) ++n;
    return n;
  }
  if (text.size() >= 2 && is_sjis_lead(static_cast<unsigned char>(text[0])) &&
      is_sjis_trail(static_cast<unsigned char>(text[1]))) {
    return 2;
  }
  return 1;
}

// Converts Shift_JIS text to UTF-8, handing the bytes to emit. A kept
// character (from a UTF-8 dictionary) becomes itself again; any other byte
// sequence that is not valid CP932 becomes one U+FFFD.
template <typename Emit>
void convert_shift_jis(Converter* from_shift_jis, std::string_view text, Emit emit) {
  // CP932 turns into at most three UTF-8 bytes per byte, so every turn
  // converts at least one character.
  char buffer[4096];
  while (!text.empty()) {
    ConvertResult converted = convert(from_shift_jis, text, buffer, sizeof buffer);
    emit(std::string_view(buffer, converted.written));
    text.remove_prefix(converted.read);
    switch (converted.status) {
      case ConvertStatus::kDone:
        return;
      case ConvertStatus::kOutputFull:
        break;
      case ConvertStatus::kInvalid:
      case ConvertStatus::kIncomplete:
        if (const std::int32_t kept = read_kept(text); kept >= 0) {
          std::string character;
          append_kept_as_utf8(&character, static_cast<std::uint32_t>(kept));
          emit(character);
          text.remove_prefix(kKeptSize);
          break;
        }
        emit(kReplacementCharacter);
        text.remove_prefix(unreadable_size(text));
        break;
    }
  }
}

// Header lines and not-found messages name a dictionary file, and that name
// came from the command line or the list file as the file system spells
// it: it is shown as it is, not read as Shift_JIS. The reader writes a
// header line as the three parts {"--- ", name, " ---"} and the dictionary
// set writes a not-found message as {"--- ", name, " がみつからない ---"};
// no other line of three parts begins with "--- ", so in such a line the
// middle part is the name.
bool is_file_name(std::initializer_list<std::string_view> parts, std::size_t index) {
  return parts.size() == 3 && index == 1 && parts.begin()[0] == "--- ";
}

void write_utf8_line(TextWriter* writer, LineKind kind,
                     std::initializer_list<std::string_view> parts) {
  const Utf8Output* output = static_cast<const Utf8Output*>(writer->hook_context);
  const bool bold = output->bold_headings &&
                    (kind == LineKind::kHeader || kind == LineKind::kHeadword);
  if (bold) write_bytes(writer, kBold);
  std::size_t index = 0;
  for (std::string_view part : parts) {
    if (is_file_name(parts, index)) {
      write_bytes(writer, part);
    } else {
      write_shift_jis_as_utf8(writer, output->from_shift_jis, part);
    }
    ++index;
  }
  if (bold) write_bytes(writer, kPlain);
  write_bytes(writer, "\n");
}

}  // namespace

void attach_utf8_output(TextWriter* writer, Utf8Output* output) {
  writer->hook = write_utf8_line;
  writer->hook_context = output;
}

void detach_utf8_output(TextWriter* writer) {
  writer->hook = nullptr;
  writer->hook_context = nullptr;
}

void write_shift_jis_as_utf8(TextWriter* writer, Converter* from_shift_jis,
                             std::string_view text) {
  convert_shift_jis(from_shift_jis, text,
                    [writer](std::string_view bytes) { write_bytes(writer, bytes); });
}

void append_shift_jis_as_utf8(std::string* out, Converter* from_shift_jis, std::string_view text) {
  convert_shift_jis(from_shift_jis, text, [out](std::string_view bytes) { out->append(bytes); });
}

}  // namespace navu
