// SPDX-License-Identifier: MIT
// How far apart two Shift_JIS texts are, as fuzzy matching sees them: each
// text is taken as its folded units (every character unit normalized, so
// that width, kana and letter case do not count), and the distance is the
// number of edits that turn one into the other, each edit inserting,
// deleting or replacing one unit or swapping two neighbouring ones
// (optimal string alignment). Texts at distance 0 are the ones
// fuzzy_match_headword finds equal.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "sjis/char_unit.h"

namespace navu {

// The folded units of `text`, up to its end or a NUL, into *units
// (replacing what was there).
void fold_units(std::string_view text, std::vector<CharUnit>* units);

// The distance between two unit sequences when it is at most `limit`;
// otherwise limit + 1. Takes time in proportion to the shorter length
// times the limit.
std::size_t edit_distance(std::span<const CharUnit> a, std::span<const CharUnit> b,
                          std::size_t limit);

// Whether the distance is at most 1: the same as edit_distance(a, b, 1) <= 1,
// walking each sequence once.
bool within_one_edit(std::span<const CharUnit> a, std::span<const CharUnit> b);

}  // namespace navu
