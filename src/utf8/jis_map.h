// SPDX-License-Identifier: MIT
// The characters of JIS X 0208 and JIS X 0212 codes, as the platform's
// converter (converter.h) reads them in EUC-JP, the NEC and IBM extensions
// of CP932 included (rows 13 and 89 to 92 of JIS X 0208, and the IBM rows
// of the 0212 area): the table EUC-JP and ISO-2022-JP dictionaries are
// read with. Made once, on first use, by converting every code; safe to
// use from several threads at once.
#pragma once

#include <cstdint>

namespace navu {

class JisTable {
 public:
  // The table; nullptr when the platform cannot convert EUC-JP.
  static const JisTable* get();

  // The code point of the character at `row` and `cell` (1 to 94 each) of
  // JIS X 0208 or JIS X 0212; 0 when the code holds none.
  std::uint32_t x0208(unsigned row, unsigned cell) const { return at(x0208_, row, cell); }
  std::uint32_t x0212(unsigned row, unsigned cell) const { return at(x0212_, row, cell); }

 private:
  static std::uint32_t at(const std::uint32_t* table, unsigned row, unsigned cell) {
    if (row < 1 || row > 94 || cell < 1 || cell > 94) return 0;
    return table[(row - 1) * 94 + (cell - 1)];
  }
  static void make();

  std::uint32_t x0208_[94 * 94] = {};
  std::uint32_t x0212_[94 * 94] = {};
};

}  // namespace navu
