// SPDX-License-Identifier: MIT
#include "utf8/suggestions.h"

#include <algorithm>

#include "sjis/edit_distance.h"

namespace navu {

NearestKeys::NearestKeys(std::string_view word, std::size_t wanted) : wanted_(wanted) {
  fold_units(word, &word_);
  limit_ = word_.size() <= 3 ? 1 : word_.size() <= 7 ? 2 : 3;
}

bool NearestKeys::near(std::string_view key) {
  if (wanted_ == 0 || word_.empty()) return false;
  // A key has at least half as many units as bytes, and no more units
  // than bytes: most keys are too short or too long to be near at all.
  const bool full = kept_.size() == wanted_;
  if (full && kept_.back().distance == 0) return false;
  const std::size_t bound = full ? kept_.back().distance - 1 : limit_;
  if (key.size() + bound < word_.size() || key.size() / 2 > word_.size() + bound) return false;
  fold_units(key, &units_);
  const std::size_t distance = edit_distance(word_, units_, bound);
  if (distance > bound) return false;
  for (const Kept& kept : kept_) {
    if (kept.key == key) return false;
  }
  last_distance_ = distance;
  return true;
}

void NearestKeys::keep(std::string_view key, std::string shown) {
  Kept kept{std::string(key), std::move(shown), last_distance_};
  // Behind every kept key at most as far: equally near ones stay in order.
  auto at = std::upper_bound(kept_.begin(), kept_.end(), kept, [](const Kept& a, const Kept& b) {
    return a.distance < b.distance;
  });
  kept_.insert(at, std::move(kept));
  if (kept_.size() > wanted_) kept_.pop_back();
}

std::vector<std::string> NearestKeys::nearest() const {
  std::vector<std::string> texts;
  for (const Kept& kept : kept_) texts.push_back(kept.shown);
  return texts;
}

}  // namespace navu
