// SPDX-License-Identifier: MIT
#include "navu-export/key_table.h"

#include <functional>

namespace navu::exporter {

// Finds a key's number by hashing its bytes and probing onward slot by slot, comparing against the
// stored bytes. A slot holds number + 1, so 0 marks a free one, and add() keeps half of them free
// so that a probe comes to an end. slot_of() gives the key's slot or the free one it would take,
// and needs a table that is not empty.
std::size_t KeyTable::slot_of(std::string_view key) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = std::hash<std::string_view>{}(key) & mask;
  for (;;) {
    const std::uint32_t held = slots_[slot];
    if (held == 0 || this->key(held - 1) == key) return slot;
    slot = (slot + 1) & mask;
  }
}

void KeyTable::grow() {
  std::vector<std::uint32_t> old;
  old.swap(slots_);
  slots_.assign(old.empty() ? 1024 : old.size() * 2, 0);
  for (std::uint32_t held : old) {
    if (held != 0) slots_[slot_of(key(held - 1))] = held;
  }
}

std::uint32_t KeyTable::add(std::string_view key, bool* added) {
  *added = false;
  // At most half full.
  if ((size() + 1) * 2 > slots_.size()) grow();
  // Looked up after grow(), which moves the slots: with 512 keys in 1024 slots, 513 * 2 = 1026
  // doubles them first.
  const std::size_t slot = slot_of(key);
  if (slots_[slot] != 0) return slots_[slot] - 1;
  if (bytes_.size() + key.size() > 0xFFFFFFFFu || size() >= 0x7FFFFFFFu) return kNone;
  bytes_.append(key);
  starts_.push_back(static_cast<std::uint32_t>(bytes_.size()));
  const std::uint32_t id = static_cast<std::uint32_t>(size() - 1);
  slots_[slot] = id + 1;
  *added = true;
  return id;
}

std::uint32_t KeyTable::find(std::string_view key) const {
  if (slots_.empty()) return kNone;
  const std::uint32_t held = slots_[slot_of(key)];
  return held == 0 ? kNone : held - 1;
}

void KeyTable::drop_lookup() { std::vector<std::uint32_t>().swap(slots_); }

}  // namespace navu::exporter
