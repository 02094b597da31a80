// SPDX-License-Identifier: MIT
#include "dictd/request.h"

namespace navu::dictd {

// Pairs each strategy's name and description with its enum value. The header declares the array
// with a literal 7, so that and the count must change together with the rows; a missing row would
// compile, leaving a null name.
const StrategyInfo kStrategies[kStrategyCount] = {
    {"exact", "Match headwords exactly, ASCII letters in either case", Strategy::kExact},
    {"prefix", "Match prefixes, ASCII letters in either case", Strategy::kPrefix},
    {"fuzzy", "Match headwords, folding width, kana and case (the default)", Strategy::kFuzzy},
    {"fuzzyprefix", "Match prefixes, folding width, kana and case", Strategy::kFuzzyPrefix},
    {"text", "Match headwords and words in the text of entries", Strategy::kText},
    {"fuzzytext", "Match headwords and words in the text, folding width, kana and case",
     Strategy::kFuzzyText},
    {"lev", "Match headwords within one edit, folding width, kana and case", Strategy::kLev},
};

}  // namespace navu::dictd
