// SPDX-License-Identifier: MIT
#include "sjis/edit_distance.h"

#include <algorithm>

#include "sjis/normalize.h"

namespace navu {

void fold_units(std::string_view text, std::vector<CharUnit>* units) {
  units->clear();
  std::size_t position = 0;
  for (CharUnit unit = next_unit(text, &position); unit != 0; unit = next_unit(text, &position)) {
    units->push_back(normalize_unit(unit));
  }
}

std::size_t edit_distance(std::span<const CharUnit> a, std::span<const CharUnit> b,
                          std::size_t limit) {
  if (a.size() > b.size()) std::swap(a, b);
  if (b.size() - a.size() > limit) return limit + 1;
  // Rows of the table over b, three kept for swaps. Only cells within
  // `limit` of the diagonal can hold a distance within it; the others are
  // taken as beyond.
  const std::size_t beyond = limit + 1;
  const std::size_t width = b.size() + 1;
  std::vector<std::size_t> rows(3 * width, beyond);
  std::size_t* before = rows.data();             // row i - 2
  std::size_t* previous = rows.data() + width;   // row i - 1
  std::size_t* current = rows.data() + 2 * width;
  for (std::size_t j = 0; j < width; ++j) previous[j] = std::min(j, beyond);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    const std::size_t from = i > limit ? i - limit : 1;
    const std::size_t to = std::min(b.size(), i + limit);
    std::fill(current, current + width, beyond);
    current[0] = std::min(i, beyond);
    std::size_t best = current[0];
    for (std::size_t j = from; j <= to; ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      std::size_t d = std::min({previous[j - 1] + cost, previous[j] + 1, current[j - 1] + 1});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d = std::min(d, before[j - 2] + 1);
      }
      current[j] = std::min(d, beyond);
      best = std::min(best, current[j]);
    }
    if (best > limit) return beyond;  // every later row only grows
    std::swap(before, previous);
    std::swap(previous, current);
  }
  return std::min(previous[b.size()], beyond);
}

bool within_one_edit(std::span<const CharUnit> a, std::span<const CharUnit> b) {
  if (a.size() > b.size()) std::swap(a, b);
  if (b.size() - a.size() > 1) return false;
  std::size_t i = 0;
  while (i < a.size() && a[i] == b[i]) ++i;
  if (i == a.size()) return true;  // equal, or b has one unit more at the end
  auto same = [](std::span<const CharUnit> x, std::span<const CharUnit> y) {
    return std::equal(x.begin(), x.end(), y.begin(), y.end());
  };
  if (a.size() < b.size()) return same(a.subspan(i), b.subspan(i + 1));  // one inserted
  if (same(a.subspan(i + 1), b.subspan(i + 1))) return true;              // one replaced
  return i + 1 < a.size() && a[i] == b[i + 1] && a[i + 1] == b[i] &&
         same(a.subspan(i + 2), b.subspan(i + 2));  // two swapped
}

}  // namespace navu
