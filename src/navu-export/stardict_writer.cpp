// SPDX-License-Identifier: MIT
#include "navu-export/stardict_writer.h"

#include <algorithm>
#include <numeric>

#include "navu-export/article_assembler.h"
#include "navu-export/article_text.h"
#include "navu-export/dict_data.h"

namespace navu::exporter {
namespace {

// Writes a dictionary in StarDict's files, in an order set by what each needs from the one before.
// Reading the entries produces the articles and, through a callback, each key's offset and size;
// the sorted .idx then fixes the row numbers that the .syn records refer to; the .ifo comes last
// because it states the counts and the index size. Keys are handled by number throughout, with
// offsets, sizes and row indexed by it. Both sorted files share stardict_compare() and
// stardict_word(), so that words are ordered in the form in which they are written.
constexpr std::uint64_t kMaxOffset = 0xFFFFFFFFu;

// Works on unsigned bytes and changes only A to Z, so 'A' (65) becomes 97 and UTF-8 bytes from
// 0x80 up stay as they are and sort after ASCII.
unsigned char folded(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte + 32) : byte;
}

// Most significant byte first whatever the machine's own order: 0x01020304 is written as 01 02 03
// 04.
void put_be32(std::string* out, std::uint32_t value) {
  out->push_back(static_cast<char>(value >> 24));
  out->push_back(static_cast<char>((value >> 16) & 0xFF));
  out->push_back(static_cast<char>((value >> 8) & 0xFF));
  out->push_back(static_cast<char>(value & 0xFF));
}

// An .ifo value: one line.
std::string ifo_value(std::string_view text) {
  std::string value;
  for (char c : text) {
    // A carriage return is dropped, so "a\r\nb" becomes "a<br>b" and the value cannot spill onto a
    // second line.
    if (c == '\n') {
      value += "<br>";
    } else if (c != '\r') {
      value.push_back(c);
    }
  }
  return value;
}

// A reading as a position and length in the shared readings string, plus its key's number.
// Positions stay valid when that string grows, which views into it would not.
struct Synonym {
  std::uint32_t at;
  std::uint32_t size;
  std::uint32_t key;
};

}  // namespace

int stardict_compare(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = folded(a[i]);
    const unsigned char y = folded(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  // Reached only when both words have equal length and fold alike. "Ab" and "ab" are told apart
  // here: 'A' is 65 and 'a' is 97, so "Ab" comes first.
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

std::string_view stardict_word(std::string_view word) {
  if (word.size() < 256) return word;
  // word[cut] is the first byte left out. While it is a continuation byte the cut would split a
  // character, so it moves back: a three-byte character starting at 254 gives a cut of 254, one
  // starting at 255 leaves all 255 bytes.
  std::size_t cut = 255;
  while (cut > 0 && (static_cast<unsigned char>(word[cut]) & 0xC0) == 0x80) --cut;
  return word.substr(0, cut);
}

std::vector<std::string> stardict_file_names(const std::string& base) {
  return {base + ".dict.dz", base + ".dict", base + ".idx", base + ".syn", base + ".ifo"};
}

bool write_stardict(Glossary* glossary, const WriteOptions& options, OutputSet* set,
                    ExportReport* report, std::string* problem) {
  std::unique_ptr<DictData> data = DictData::create(set, options.name, options.compress,
                                                    options.level, options.threads, problem);
  if (!data) return false;
  const KeyTable& keys = glossary->keys();
  const std::size_t count = keys.size();
  std::vector<std::uint32_t> offsets(count, 0);
  std::vector<std::uint32_t> sizes(count, 0);
  std::string readings;
  std::vector<Synonym> synonyms;
  readings.reserve(glossary->reading_bytes());
  synonyms.reserve(glossary->readings());
  bool too_big = false;
  const int scratch = set->scratch(problem);
  if (scratch < 0) return false;
  ArticleAssembler articles(
      data.get(), glossary, options.html ? kHtmlStyle : kPlainStyle, scratch,
      set->path_of(DictData::file_name(options.name, options.compress)),
      [&](std::uint32_t key, std::uint64_t offset, std::uint64_t size) {
        // Checked on the 64-bit values before the casts below would drop their high bits. The
        // callback returns nothing, so the flag carries the result to the entry loop and to the
        // check after finish().
        if (offset + size > kMaxOffset) too_big = true;
        offsets[key] = static_cast<std::uint32_t>(offset);
        sizes[key] = static_cast<std::uint32_t>(size);
        ++report->articles;
      });
  std::string text;
  const bool read = glossary->for_each_entry(
      [&](const Entry& entry) {
        text.clear();
        if (options.html) {
          append_html_entry(entry, &text);
        } else {
          append_plain_entry(entry, &text);
        }
        articles.add(entry.key, text);
        ++report->entries;
        // A reading that is a key itself is no synonym: readers look
        // synonyms up first, and it would hide that key's own article.
        if (!entry.reading.empty() && keys.find(entry.reading) == KeyTable::kNone) {
          synonyms.push_back({static_cast<std::uint32_t>(readings.size()),
                              static_cast<std::uint32_t>(entry.reading.size()), entry.key});
          readings += entry.reading;
        }
        // Returning false stops the reading early, once the articles have failed or outgrown the
        // offsets.
        return articles.ok() && !too_big && data->size() <= kMaxOffset;
      },
      options.progress);
  glossary->finish_reading();
  // read is also false when the callback above stopped the loop. Ruling out its own reasons leaves
  // a real reading failure; the other two are reported by the checks that follow.
  if (!read && articles.ok() && !too_big && data->size() <= kMaxOffset) {
    *problem = report->file + ": the dictionary could not be read to its end";
    return false;
  }
  if (!articles.finish(problem)) return false;
  if (too_big || data->size() > kMaxOffset) {
    *problem = report->file +
               ": the articles take more than 4 GiB, more than StarDict's 32-bit offsets reach";
    return false;
  }
  if (!data->finish(problem)) return false;
  data.reset();  // the compressors' memory, before the index is made

  // The index, in the readers' order.
  std::vector<std::uint32_t> order(count);
  std::iota(order.begin(), order.end(), 0);
  // Sorts key numbers instead of moving the words. Two long keys may be cut to the same word, and
  // the key number then settles their order.
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
    const int by = stardict_compare(stardict_word(keys.key(a)), stardict_word(keys.key(b)));
    return by != 0 ? by < 0 : a < b;
  });
  // The inverse of order, needed by the .syn records: if order is 2, 0, 1, then row[2] is 0,
  // row[0] is 1 and row[1] is 2.
  std::vector<std::uint32_t> row(count);
  OutputFile* idx = set->add(options.name + ".idx", problem);
  if (idx == nullptr) return false;
  std::string record;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t key = order[i];
    row[key] = static_cast<std::uint32_t>(i);
    const std::string_view word = stardict_word(keys.key(key));
    if (word.size() < keys.key(key).size()) {
      report->shortened.push_back({"key", std::string(keys.key(key)), std::string(word)});
    }
    record.assign(word);
    // The zero byte ends the word, and eight bytes of numbers follow: "ab" takes 2 + 1 + 8 = 11
    // bytes.
    record.push_back('\0');
    put_be32(&record, offsets[key]);
    put_be32(&record, sizes[key]);
    idx->write(record);
  }
  // Swapping with an empty vector gives the memory back, which clear() would not. row is kept, as
  // the synonyms still need it.
  std::vector<std::uint32_t>().swap(offsets);
  std::vector<std::uint32_t>().swap(sizes);
  std::vector<std::uint32_t>().swap(order);
  if (!idx->flush()) {
    *problem = write_problem(idx->path(), idx->error());
    return false;
  }
  const std::uint64_t idx_size = idx->size();

  // The readings.
  const auto reading = [&](const Synonym& s) {
    return std::string_view(readings).substr(s.at, s.size);
  };
  std::sort(synonyms.begin(), synonyms.end(), [&](const Synonym& a, const Synonym& b) {
    const int by = stardict_compare(stardict_word(reading(a)), stardict_word(reading(b)));
    return by != 0 ? by < 0 : row[a.key] < row[b.key];
  });
  // unique() compares neighbours only, so it depends on the sort above. A reading that two entries
  // of one key share is kept once, while the same reading under two keys keeps a record for each.
  synonyms.erase(std::unique(synonyms.begin(), synonyms.end(),
                             [&](const Synonym& a, const Synonym& b) {
                               return a.key == b.key && reading(a) == reading(b);
                             }),
                 synonyms.end());
  if (!synonyms.empty()) {
    OutputFile* syn = set->add(options.name + ".syn", problem);
    if (syn == nullptr) return false;
    for (const Synonym& synonym : synonyms) {
      const std::string_view word = stardict_word(reading(synonym));
      if (word.size() < synonym.size) {
        report->shortened.push_back({"synonym", std::string(reading(synonym)), std::string(word)});
      }
      record.assign(word);
      record.push_back('\0');
      put_be32(&record, row[synonym.key]);
      syn->write(record);
    }
  }
  report->synonyms = synonyms.size();

  OutputFile* ifo = set->add(options.name + ".ifo", problem);
  if (ifo == nullptr) return false;
  std::string info = "StarDict's dict ifo file\nversion=2.4.2\n";
  info += "wordcount=" + std::to_string(count) + "\n";
  // Counted after the duplicates are gone, so it equals the number of .syn records; with no
  // synonyms both the file and this line are left out.
  if (!synonyms.empty()) info += "synwordcount=" + std::to_string(synonyms.size()) + "\n";
  info += "idxfilesize=" + std::to_string(idx_size) + "\n";
  info += "bookname=" + ifo_value(glossary->title().empty() ? options.name : glossary->title()) +
          "\n";
  if (!glossary->description().empty()) {
    info += "description=" + ifo_value(glossary->description()) + "\n";
  }
  // Must agree with the style given to the article assembler and the append function used for each
  // entry, all chosen by options.html.
  info += std::string("sametypesequence=") + (options.html ? "h" : "m") + "\n";
  ifo->write(info);

  report->keys = count;
  report->links = glossary->links();
  report->unresolved = glossary->unresolved();
  return true;
}

}  // namespace navu::exporter
