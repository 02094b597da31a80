// SPDX-License-Identifier: MIT
// The list of words to look up: the search word first, then every word that
// printed entries referred to, in the order found. No two words in it are
// byte for byte equal; an index over the words keeps that check fast however
// long the list grows.
#pragma once

#include <cstddef>
#include <string_view>

namespace navu {

struct WordNode {
  char* word = nullptr;  // NUL-terminated, owned by the node
  std::size_t length = 0;
  WordNode* prev = nullptr;
  WordNode* next = nullptr;
};

struct WordList {
  WordNode head;  // the search word; its word is set by start_word_list
  WordNode* tail = &head;
  // Open-addressing index of the nodes by their words. When it cannot be
  // grown, it is dropped and the list is searched node by node instead.
  WordNode** slots = nullptr;
  std::size_t slot_count = 0;
  std::size_t word_count = 0;
  bool index_usable = true;
};

// Stores a heap copy of the search word as the head. False when the copy
// cannot be allocated.
bool start_word_list(WordList* list, std::string_view word);

// True when some word of the list equals `word` byte for byte.
bool word_list_contains(const WordList* list, std::string_view word);

// Appends a heap copy of `word` at the end. False (and nothing changed)
// when memory runs out. The caller has checked that the word is new.
bool append_word(WordList* list, std::string_view word);

// Releases every node and word, the head's word included.
void release_word_list(WordList* list);

}  // namespace navu
