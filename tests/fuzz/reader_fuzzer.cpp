// SPDX-License-Identifier: MIT
// Fuzz target: the dictionary reader over an in-memory dictionary, with a
// fuzzed word and fuzzed settings, read through a fuzzed view size: with
// its fast paths, and without them through that view and the real one;
// any difference in what they print or collect is a finding, and so is a
// sanitizer's report or a failed check. The fast paths run once more with
// headwords looked for by the word's own trace wherever they can be.
//
// With the read size's top bit set, the dictionary and the word are UTF-8:
// the dictionary is read where it lies through the converter, with the
// fast paths over its raw bytes and without them, and against the same
// bytes converted as a whole (the reference, without fast paths).
//
// Input layout: one byte of settings bits (64: baseline byte scans instead
// of the widest, or of AVX2 ones where the dictionary's size is odd; 128: the fast paths read the bytes copied by reads, not
// in place, and the plain scans read in place up to the middle and copied
// from there on), one byte giving the read size (its top bit: UTF-8), one
// giving the view's size (see view_of), then the word up to the first 0xFF
// byte, then the dictionary.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "dict/prepared_word.h"
#include "dict/reader.h"
#include "platform/byte_scan.h"
#include "platform/memory.h"
#include "platform/text_file.h"
#include "platform/text_writer.h"
#include "utf8/utf8_source.h"
#include "utf8/utf8_to_cp932.h"

namespace {

struct Outcome {
  std::string printed;
  std::string words;
};

// How the file is read: the largest single read and the view's size.
struct View {
  std::size_t read_limit = SIZE_MAX;
  std::size_t block = navu::kReadBlockSize;
  std::size_t kept = navu::kLookAheadLimit;
};

// 0: the real view. 1 to 191: a block of that many bytes and half as much
// kept room, so views of a few bytes that split every unit and line end.
// 192 to 255: a kept room larger than a piece, behind blocks of 16 bytes
// and more.
View view_of(std::uint8_t read_size, std::uint8_t view_size) {
  View view;
  if (read_size != 0) view.read_limit = read_size;
  if (view_size == 0) return view;
  if (view_size < 192) {
    view.block = view_size;
    view.kept = (view_size + 1u) / 2;
  } else {
    view.block = 16u * (view_size - 191u);
    view.kept = navu::kPieceLimit + 7u + (view_size - 192u);
  }
  return view;
}

// How the dictionary's bytes are read: as they are, as UTF-8 where they lie,
// or as UTF-8 converted as a whole.
enum class Bytes { kAsTheyAre, kUtf8, kUtf8Whole };

Outcome run(const std::string& word, const std::string& dictionary, std::uint8_t bits,
            const View& view, bool shortcuts, Bytes bytes = Bytes::kAsTheyAre) {
  navu::Settings settings;
  settings.fuzzy = bits & 1;
  settings.prefix_match = bits & 2;
  settings.full_text = bits & 4;
  settings.follow_references = bits & 8;
  settings.quiet_mask = (bits & 16) ? 1 : 0;

  auto file = std::make_unique<navu::TextFile>();
  navu::ReadHooks hooks;
  hooks.largest_read = view.read_limit;
  hooks.block_size = view.block;
  hooks.kept_room = view.kept;
  hooks.in_place = !(shortcuts && (bits & 128) != 0);
  // With that bit, the plain scan reads in place, then copies from a third
  // of the way on, then reads in place again from two thirds on, against
  // the fast paths on copied bytes.
  if (hooks.in_place && (bits & 128) != 0) {
    hooks.reads_from = static_cast<std::int64_t>(dictionary.size() / 3);
    hooks.maps_again_from = 2 * hooks.reads_from;
  }
  switch (bytes) {
    case Bytes::kAsTheyAre:
      navu::open_text_memory(file.get(), dictionary, hooks);
      break;
    case Bytes::kUtf8:
      navu::open_converted_memory(file.get(), dictionary, std::make_unique<navu::Utf8ToCp932>(), hooks);
      break;
    case Bytes::kUtf8Whole:
      navu::open_text_source(file.get(), navu::make_utf8_memory_source(dictionary, 0), hooks);
      break;
  }
  navu::limit_vectors((bits & 64) != 0          ? navu::VectorSet::kBaseline
                      : (dictionary.size() & 1) != 0 ? navu::VectorSet::kAvx2
                                                     : navu::VectorSet::kAvx512);
  auto out = std::make_unique<navu::TextWriter>();
  Outcome outcome;
  navu::init_writer(out.get(), -1);
  out->capture = &outcome.printed;

  const std::size_t before = navu::allocations_outstanding();
  navu::WordList words;
  if (!navu::start_word_list(&words, word)) std::abort();
  navu::WriterSink sink(out.get());
  navu::SearchContext context{&settings, &words, &sink, nullptr};
  context.whole_units = bits & 32;
  context.shortcuts = shortcuts ? navu::kAllShortcuts : 0;
  // Scan once for the word and once for every collected reference, as the
  // driver would, so the word list grows and is searched.
  int scans = 0;
  for (const navu::WordNode* node = &words.head; node != nullptr && scans < 8;
       node = node->next, ++scans) {
    navu::seek_text_file(file.get(), 0);
    navu::scan_dictionary(context, node, "F", file.get());
  }
  navu::close_text_file(file.get());
  navu::flush_writer(out.get());
  for (const navu::WordNode* node = &words.head; node != nullptr; node = node->next) {
    outcome.words.append(node->word, node->length);
    outcome.words += '\0';
  }
  navu::release_word_list(&words);
  if (navu::allocations_outstanding() != before) std::abort();
  // Output is whole lines.
  const std::string& printed = outcome.printed;
  if (!printed.empty() && printed.compare(printed.size() - 2, 2, "\r\n") != 0) std::abort();
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::uint8_t bits = data[0];
  const bool utf8 = (data[1] & 0x80) != 0;
  const View view = view_of(static_cast<std::uint8_t>(data[1] & 0x7F), data[2]);
  std::string rest(reinterpret_cast<const char*>(data + 3), size - 3);
  std::size_t split = rest.find('\xff');
  std::string word = rest.substr(0, split);
  std::string dictionary = split == std::string::npos ? "" : rest.substr(split + 1);
  if (utf8) {
    // A UTF-8 word, looked for as the converted text holds it.
    std::string cp932;
    navu::convert_utf8_text(word, &cp932);
    word = cp932;
  }
  word = word.substr(0, word.find('\0'));  // a word is a C text
  if (utf8) {
    const Outcome fast = run(word, dictionary, bits, view, true, Bytes::kUtf8);
    const Outcome plain = run(word, dictionary, bits, view, false, Bytes::kUtf8);
    const Outcome whole = run(word, dictionary, bits, View{}, false, Bytes::kUtf8Whole);
    if (fast.printed != whole.printed || fast.words != whole.words) std::abort();
    if (plain.printed != whole.printed || plain.words != whole.words) std::abort();
    return 0;
  }

  const Outcome fast = run(word, dictionary, bits, view, true);
  const Outcome plain = run(word, dictionary, bits, view, false);
  if (fast.printed != plain.printed || fast.words != plain.words) std::abort();
  // Headwords looked for by the word's own trace, wherever they can be.
  navu::choose_headwords_by_trace(1);
  const Outcome traced = run(word, dictionary, bits, view, true);
  navu::choose_headwords_by_trace(-1);
  if (traced.printed != plain.printed || traced.words != plain.words) std::abort();
  const Outcome real = run(word, dictionary, bits, View{}, false);
  if (real.printed != plain.printed || real.words != plain.words) std::abort();
  return 0;
}
