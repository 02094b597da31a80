// SPDX-License-Identifier: MIT
// An array of plain data in pages of its own, for the headword index: it
// grows in place (the system moves its pages; nothing is copied), is cut
// to its size once built, and goes back to the system whole when let go.
// So the memory an index holds is what the process holds for it, however
// often indexes are built and dropped; memory from the allocator, given
// back, often stays with the process. Throws std::bad_alloc when no pages
// can be had. Not thread-safe while it changes.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace navu::dictd {

template <typename T>
class PageArray {
  static_assert(std::is_trivially_copyable_v<T>, "only plain data lives in pages");

 public:
  PageArray() = default;
  ~PageArray() { release(); }
  PageArray(PageArray&& other) noexcept { take(other); }
  PageArray& operator=(PageArray&& other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }
  PageArray(const PageArray&) = delete;
  PageArray& operator=(const PageArray&) = delete;

  void push_back(const T& value) {
    if (size_ == capacity()) grow(size_ + 1);
    data_[size_++] = value;
  }
  void append(const T* values, std::size_t count) {
    if (count == 0) return;
    if (size_ + count > capacity()) grow(size_ + count);
    std::memcpy(static_cast<void*>(data_ + size_), values, count * sizeof(T));
    size_ += count;
  }
  // New elements are zero (fresh pages are).
  void resize(std::size_t count) {
    if (count > capacity()) grow(count);
    if (count > size_) std::memset(static_cast<void*>(data_ + size_), 0, (count - size_) * sizeof(T));
    size_ = count;
  }
  // Gives back the pages beyond the last element.
  void shrink_to_fit() {
    const std::size_t keep = pages_for(size_ * sizeof(T));
    if (keep == mapped_) return;
    if (keep == 0) {
      release();
      return;
    }
    ::munmap(reinterpret_cast<char*>(data_) + keep, mapped_ - keep);
    mapped_ = keep;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  // Bytes of pages held.
  std::size_t bytes() const { return mapped_; }

 private:
  static std::size_t page() {
    static const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
  }
  static std::size_t pages_for(std::size_t bytes) { return (bytes + page() - 1) / page() * page(); }
  std::size_t capacity() const { return mapped_ / sizeof(T); }

  // Room for at least `count` elements: twice the room at least, so that
  // growing one element at a time moves pages now and then only.
  void grow(std::size_t count) {
    if (count > SIZE_MAX / sizeof(T) / 2) throw std::bad_alloc();
    std::size_t want = pages_for(std::max(count * sizeof(T), std::max(2 * mapped_, 16 * page())));
    void* pages = mapped_ == 0
                      ? ::mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)
                      : ::mremap(data_, mapped_, want, MREMAP_MAYMOVE);
    if (pages == MAP_FAILED) throw std::bad_alloc();
    data_ = static_cast<T*>(pages);
    mapped_ = want;
  }
  void release() {
    if (mapped_ != 0) ::munmap(data_, mapped_);
    data_ = nullptr;
    size_ = 0;
    mapped_ = 0;
  }
  void take(PageArray& other) {
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapped_ = std::exchange(other.mapped_, 0);
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t mapped_ = 0;  // bytes
};

}  // namespace navu::dictd
