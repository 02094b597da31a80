// SPDX-License-Identifier: MIT
// The keys of a dictionary, each once, numbered in the order they were
// first added: their bytes in one block, an offset per key, and an
// open-addressing table of numbers for finding a key by its bytes. About
// its bytes and a dozen more per key, whatever the number of keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace navu::exporter {

class KeyTable {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  // The number of `key`, added when it is new (*added tells). kNone when
  // the table is full (4 GiB of key bytes or 2^31 keys).
  std::uint32_t add(std::string_view key, bool* added);
  // The number of `key`, or kNone.
  std::uint32_t find(std::string_view key) const;

  std::string_view key(std::uint32_t id) const {
    return std::string_view(bytes_).substr(starts_[id], starts_[id + 1] - starts_[id]);
  }
  std::size_t size() const { return starts_.size() - 1; }
  // The bytes of all keys together.
  std::size_t bytes() const { return bytes_.size(); }

  // Gives back the room the block and offsets grew by beyond what they hold.
  void compact() {
    bytes_.shrink_to_fit();
    starts_.shrink_to_fit();
  }

  // Gives back the look-up table once no more finding is needed.
  void drop_lookup();

 private:
  void grow();
  std::size_t slot_of(std::string_view key) const;

  std::string bytes_;
  std::vector<std::uint32_t> starts_{0};
  std::vector<std::uint32_t> slots_;  // a key's number + 1; 0 for none
};

}  // namespace navu::exporter
