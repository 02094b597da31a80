// SPDX-License-Identifier: MIT
#include "dict/word_list.h"

#include <cstring>

#include "platform/memory.h"

namespace navu {
namespace {

// Keeps the words in a doubly linked list, in the order added, beside a hash table of pointers to
// the same nodes. The list owns nodes and words; the table only borrows them, so dropping it loses
// nothing but speed. start_word_list comes first, because it fills the head that append_word links
// behind. Both pass the new node to index_node, which makes room in the table before placing it.
constexpr std::size_t kFirstSlotCount = 64;

std::size_t hash_word(std::string_view word) {
  // FNV-1a over the bytes.
  std::size_t h = 14695981039346656037ull;
  for (unsigned char c : word) {
    h ^= c;
    h *= 1099511628211ull;
  }
  return h;
}

bool same_word(const WordNode* node, std::string_view word) {
  return node->length == word.size() && std::memcmp(node->word, word.data(), word.size()) == 0;
}

// Linear probing from the hashed slot. The mask needs a power-of-two slot_count, and the loop ends
// only because the table keeps free slots.
void place(WordNode** slots, std::size_t slot_count, WordNode* node) {
  std::size_t i = hash_word(std::string_view(node->word, node->length)) & (slot_count - 1);
  while (slots[i] != nullptr) i = (i + 1) & (slot_count - 1);
  slots[i] = node;
}

// Once a word could not be indexed, a look-up by table would miss it, so the whole index goes and
// stays off until release_word_list.
void drop_index(WordList* list) {
  release(list->slots);
  list->slots = nullptr;
  list->slot_count = 0;
  list->index_usable = false;
}

// Makes room in the index for one more word, keeping it at most half full.
void grow_index(WordList* list) {
  if (!list->index_usable) return;
  // With 64 slots the 32nd word still fits (32 * 2 = 64); the 33rd needs 66 and doubles the table
  // to 128.
  if ((list->word_count + 1) * 2 <= list->slot_count) return;
  std::size_t count = list->slot_count == 0 ? kFirstSlotCount : list->slot_count * 2;
  auto** slots = static_cast<WordNode**>(allocate(count * sizeof(WordNode*)));
  if (slots == nullptr) {
    drop_index(list);
    return;
  }
  std::memset(slots, 0, count * sizeof(WordNode*));
  // A node's slot depends on the slot count, so each one is placed anew.
  for (std::size_t i = 0; i < list->slot_count; ++i) {
    if (list->slots[i] != nullptr) place(slots, count, list->slots[i]);
  }
  release(list->slots);
  list->slots = slots;
  list->slot_count = count;
}

void index_node(WordList* list, WordNode* node) {
  grow_index(list);
  if (list->index_usable) place(list->slots, list->slot_count, node);
  ++list->word_count;
}

char* copy_word(std::string_view word) {
  char* copy = static_cast<char*>(allocate(word.size() + 1));
  if (copy == nullptr) return nullptr;
  if (!word.empty()) std::memcpy(copy, word.data(), word.size());
  copy[word.size()] = '\0';
  return copy;
}

}  // namespace

bool start_word_list(WordList* list, std::string_view word) {
  list->head.word = copy_word(word);
  if (list->head.word == nullptr) return false;
  list->head.length = word.size();
  index_node(list, &list->head);
  return true;
}

bool word_list_contains(const WordList* list, std::string_view word) {
  // Nodes never leave the table singly, so an empty slot proves that the word is absent.
  if (list->index_usable && list->slot_count > 0) {
    std::size_t i = hash_word(word) & (list->slot_count - 1);
    for (; list->slots[i] != nullptr; i = (i + 1) & (list->slot_count - 1)) {
      if (same_word(list->slots[i], word)) return true;
    }
    return false;
  }
  for (const WordNode* node = list->tail; node != nullptr; node = node->prev) {
    if (same_word(node, word)) return true;
  }
  return false;
}

bool append_word(WordList* list, std::string_view word) {
  auto* node = static_cast<WordNode*>(allocate(sizeof(WordNode)));
  if (node == nullptr) return false;
  // Both allocations come before any linking, which leaves the list as it was on failure.
  char* copy = copy_word(word);
  if (copy == nullptr) {
    release(node);
    return false;
  }
  *node = WordNode{copy, word.size(), list->tail, nullptr};
  list->tail->next = node;
  list->tail = node;
  index_node(list, node);
  return true;
}

void release_word_list(WordList* list) {
  WordNode* node = list->head.next;
  while (node != nullptr) {
    WordNode* next = node->next;
    release(node->word);
    release(node);
    node = next;
  }
  release(list->head.word);
  // The head is part of the list itself: only its word is released, and the reset lets the list be
  // started again.
  list->head = WordNode{};
  list->tail = &list->head;
  release(list->slots);
  list->slots = nullptr;
  list->slot_count = 0;
  list->word_count = 0;
  list->index_usable = true;
}

}  // namespace navu
