// SPDX-License-Identifier: MIT
#include "utf8/jis_map.h"

#include <mutex>
#include <string>

#include "utf8/converter.h"
#include "utf8/utf8.h"

namespace navu {
namespace {

// Builds a table of code points by passing each row and cell through the EUC-JP converter, one
// character at a time. The first get() does the work under call_once, and later calls return the
// same pointer. If the converter does not open, the pointer stays null and no further attempt is
// made.
JisTable* g_table = nullptr;
std::once_flag g_made;

// The one character `euc` converts to, or 0.
std::uint32_t character_of(Converter* converter, const std::string& euc) {
  char out[16];
  const ConvertResult result = convert(converter, euc, out, sizeof out);
  if (result.status != ConvertStatus::kDone || result.inexact != 0 || result.written == 0) {
    return 0;
  }
  std::size_t size = 0;
  const std::int32_t c = decode_utf8(std::string_view(out, result.written), &size);
  return c == kInvalidUtf8 || size != result.written ? 0 : static_cast<std::uint32_t>(c);
}

}  // namespace

void JisTable::make() {
  Converter converter;
  if (!open_converter(&converter, Encoding::kUtf8, Encoding::kEucJp)) return;
  auto* table = new JisTable;
  for (unsigned row = 1; row <= 94; ++row) {
    for (unsigned cell = 1; cell <= 94; ++cell) {
      // Rows and cells 1 to 94 become the bytes 0xA1 to 0xFE; row 16, cell 1 is B0 A1, stored at
      // 15 * 94 + 0 = 1410.
      const char first = static_cast<char>(0xA0 + row);
      const char second = static_cast<char>(0xA0 + cell);
      table->x0208_[(row - 1) * 94 + (cell - 1)] =
          character_of(&converter, std::string{first, second});
      table->x0212_[(row - 1) * 94 + (cell - 1)] =
          character_of(&converter, std::string{'\x8F', first, second});
    }
  }
  close_converter(&converter);
  g_table = table;
}

const JisTable* JisTable::get() {
  std::call_once(g_made, &JisTable::make);
  return g_table;
}

}  // namespace navu
