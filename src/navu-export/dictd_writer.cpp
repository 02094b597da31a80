// SPDX-License-Identifier: MIT
#include "navu-export/dictd_writer.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>

#include "navu-export/article_assembler.h"
#include "navu-export/article_text.h"
#include "navu-export/dict_data.h"

namespace navu::exporter {
namespace {

// Writes a glossary as a dictd database: the articles in a data file and a sorted index of
// tab-separated rows with key, offset and size. write_dictd stores the header entries first, then
// streams the entries through an ArticleAssembler, whose callback notes where each key's article
// lies. Only when the data file is complete are the index rows built, sorted by their folded form
// and written with the header rows merged in. dictd_fold makes that form for keys, readings and
// headers alike, so that one order holds for the whole index.
locale_t utf8_locale() {
  // Made on the first call and kept for the life of the process. It stays null when none of the
  // names is installed, and later calls do not try again.
  static const locale_t locale = [] {
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"}) {
      const locale_t found = ::newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr));
      if (found != static_cast<locale_t>(nullptr)) return found;
    }
    return static_cast<locale_t>(nullptr);
  }();
  return locale;
}

// The next character of valid UTF-8 (what the conversion writes); an
// invalid byte is taken as U+FFFD.
char32_t next_character(std::string_view text, std::size_t* at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char first = byte(*at);
  std::size_t size = first < 0x80 ? 1 : first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 0;
  // Size 0 is a continuation byte with no lead, and the second test catches a sequence cut off by
  // the end of the text. One byte is consumed, so the caller's loop always moves on.
  if (size == 0 || *at + size > text.size()) {
    ++*at;
    return 0xFFFD;
  }
  // The mask keeps the lead byte's payload: 0x1F for two bytes, 0x0F for three, 0x07 for four. The
  // bytes C3 A9 give 3, then 3 << 6 | 0x29 = 0xE9.
  char32_t value = size == 1 ? first : first & (0x3F >> (size - 1));
  for (std::size_t i = 1; i < size; ++i) value = value << 6 | (byte(*at + i) & 0x3F);
  *at += size;
  return value;
}

// The reverse of next_character: 0xE9 is below 0x800 and becomes C3 A9.
void append_utf8(char32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// A row whose folded form is the text it folds.
constexpr std::uint32_t kSameAsOriginal = 0xFFFFFFFFu;

std::string header_entry(std::string_view name, std::string_view body) {
  return std::string(name) + "\n" + std::string(body);
}

}  // namespace

// Base 64 digits of the number itself, most significant first and without padding, unlike Base64
// of bytes. 100 is 1 * 64 + 36 and gives "Bk"; 0 still gives one digit, "A", because the loop runs
// before it tests.
std::string dictd_number(std::uint64_t value) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string digits;
  do {
    digits.push_back(kDigits[value & 63]);
    value >>= 6;
  } while (value != 0);
  return std::string(digits.rbegin(), digits.rend());
}

// Letters and digits are kept in lower case, each white space character becomes one space, and the
// rest is dropped: "Rock-'n'-Roll 2" folds to "rocknroll 2". The result may be empty. False means
// only that there is no locale, and *folded is then untouched.
bool dictd_fold(std::string_view utf8, std::string* folded) {
  const locale_t locale = utf8_locale();
  if (locale == static_cast<locale_t>(nullptr)) return false;
  folded->clear();
  for (std::size_t at = 0; at < utf8.size();) {
    const char32_t c = next_character(utf8, &at);
    const auto wide = static_cast<wint_t>(c);
    if (::iswspace_l(wide, locale)) {
      folded->push_back(' ');
    } else if (::iswalnum_l(wide, locale)) {
      append_utf8(static_cast<char32_t>(::towlower_l(wide, locale)), folded);
    }
  }
  return true;
}

// Both forms of the data file are listed, though one export writes just one of them.
std::vector<std::string> dictd_file_names(const std::string& base) {
  return {base + ".dict.dz", base + ".dict", base + ".index"};
}

bool write_dictd(Glossary* glossary, const WriteOptions& options, OutputSet* set,
                 ExportReport* report, std::string* problem) {
  // Tried once before any file is made. The locale does not change afterwards, which is why the
  // later calls ignore dictd_fold's result.
  std::string probe;
  if (!dictd_fold("A", &probe)) {
    *problem = "no UTF-8 locale (C.UTF-8) to fold keys with, as dictd does";
    return false;
  }
  std::unique_ptr<DictData> data = DictData::create(set, options.name, options.compress,
                                                    options.level, options.threads, problem);
  if (!data) return false;

  // The header entries, each indexed under its folded name.
  struct Header {
    std::string name;
    std::uint64_t offset;
    std::uint64_t size;
  };
  std::vector<Header> headers;
  const auto add_header = [&](const std::string& name, const std::string& text) {
    // The size is read before the write, so that it is the offset at which this text begins.
    headers.push_back({name, data->size(), text.size()});
    data->write(text);
  };
  const std::string title = glossary->title().empty() ? options.name : glossary->title();
  add_header("00-database-utf8", "\n");
  add_header("00-database-short", header_entry("00-database-short", "     " + title + "\n"));
  add_header("00-database-info",
             (glossary->description().empty() ? title : glossary->description()) + "\n");
  add_header("00-database-url", options.url + "\n");

  const KeyTable& keys = glossary->keys();
  const std::size_t count = keys.size();
  // 32-bit places: a .dict.dz holds less, and a plain .dict of more than
  // 4 GiB is refused.
  std::vector<std::uint32_t> offsets(count, 0);
  std::vector<std::uint32_t> sizes(count, 0);
  bool too_big = false;
  // Each key: not yet met, left out (it folds to nothing), or indexed.
  enum : std::uint8_t { kUnseen, kLeftOut, kIndexed };
  std::vector<std::uint8_t> state(count, kUnseen);
  // The readings that fold otherwise than their keys: their text (each
  // ended by a NUL) and key.
  std::string readings;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> reading_keys;  // where, key
  // One more byte per reading leaves room for the NUL that ends it.
  readings.reserve(glossary->reading_bytes() + glossary->readings());
  reading_keys.reserve(glossary->readings());
  const int scratch = set->scratch(problem);
  if (scratch < 0) return false;
  ArticleAssembler articles(
      data.get(), glossary, kDictdStyle, scratch,
      set->path_of(DictData::file_name(options.name, options.compress)),
      [&](std::uint32_t key, std::uint64_t offset, std::uint64_t size) {
        // The sum is tested in 64 bits before the casts below cut it down. Once the flag is set
        // the export fails, so a shortened offset never reaches the index.
        if (offset + size > 0xFFFFFFFFu) too_big = true;
        offsets[key] = static_cast<std::uint32_t>(offset);
        sizes[key] = static_cast<std::uint32_t>(size);
        ++report->articles;
      });
  std::string text;
  std::string folded;
  std::string folded_reading;
  const bool read = glossary->for_each_entry(
      [&](const Entry& entry) {
        const std::uint32_t key = entry.key;
        if (state[key] == kUnseen) {
          dictd_fold(keys.key(key), &folded);
          // Finding nothing but spaces covers the empty form as well. The answer is kept per key,
          // so further entries of the same key are not judged again.
          state[key] = folded.find_first_not_of(' ') == std::string::npos ? kLeftOut : kIndexed;
        }
        if (state[key] == kLeftOut) {
          report->left_out.push_back(
              {entry.lines()[0].text, "its key holds no letter or digit, which dictd looks up by"});
          // True goes on with the next entry; leaving one out is no failure.
          return true;
        }
        text.clear();
        append_dictd_entry(entry, &text);
        articles.add(key, text);
        ++report->entries;
        if (!entry.reading.empty()) {
          dictd_fold(entry.reading, &folded_reading);
          // Folded again because the buffer may still hold another key: it is filled above only
          // when a key is first met.
          dictd_fold(keys.key(key), &folded);
          // A reading that folds like its key would add a row that finds the same article by the
          // same text.
          if (folded_reading != folded && !folded_reading.empty()) {
            reading_keys.emplace_back(static_cast<std::uint32_t>(readings.size()), key);
            readings += entry.reading;
            readings.push_back('\0');
          }
        }
        return articles.ok() && !too_big && data->size() <= 0xFFFFFFFFu;
      },
      options.progress);
  glossary->finish_reading();
  // The callback also ends the reading after a failed write or an oversized file. Those cases are
  // let through here, so that the checks below report them by their real cause.
  if (!read && articles.ok() && !too_big && data->size() <= 0xFFFFFFFFu) {
    *problem = report->file + ": the dictionary could not be read to its end";
    return false;
  }
  if (!articles.finish(problem)) return false;
  // Looked at again after finish(), so that whatever it still wrote is counted.
  if (too_big || data->size() > 0xFFFFFFFFu) {
    *problem = report->file + ": the articles take more than 4 GiB, more than a dictd export holds";
    return false;
  }
  if (!data->finish(problem)) return false;
  // The assembler was given this pointer, so it must not be used from here on.
  data.reset();  // the compressors' memory, before the index is made

  // The index rows, made once the reading is done, each a number: a key's
  // (below `count`) or a reading's (count + its place in reading_keys). A
  // folded form is kept (NUL-ended) only where it differs from the text it
  // folds.
  std::string folded_block;
  std::vector<std::uint32_t> key_folded(count, kSameAsOriginal);
  std::vector<std::uint32_t> reading_folded(reading_keys.size(), kSameAsOriginal);
  // Leaves *at at kSameAsOriginal when folding changes nothing; otherwise *at is where the folded
  // text starts in folded_block, taken before the text is appended.
  const auto fold_into = [&](std::string_view original, std::uint32_t* at) {
    dictd_fold(original, &folded);
    if (folded == original) return;
    *at = static_cast<std::uint32_t>(folded_block.size());
    folded_block += folded;
    folded_block.push_back('\0');
  };
  std::vector<std::uint32_t> rows;
  rows.reserve(count + reading_keys.size());
  for (std::uint32_t key = 0; key < count; ++key) {
    // Skips keys that no entry came for as well as those left out. Readings need no such test, as
    // they are noted only for indexed keys.
    if (state[key] != kIndexed) continue;
    ++report->keys;
    fold_into(keys.key(key), &key_folded[key]);
    rows.push_back(key);
  }
  // Swapping with an empty vector gives the memory back, which clear() need not do.
  std::vector<std::uint8_t>().swap(state);
  for (std::size_t i = 0; i < reading_keys.size(); ++i) {
    fold_into(readings.data() + reading_keys[i].first, &reading_folded[i]);
    rows.push_back(static_cast<std::uint32_t>(count + i));
  }
  // With 3 keys and 2 readings, rows 0 to 2 are keys and rows 3 and 4 are readings 0 and 1, which
  // lead to their keys' articles.
  const auto key_of_row = [&](std::uint32_t row) {
    return row < count ? row : reading_keys[row - count].second;
  };
  const auto original_of = [&](std::uint32_t row) {
    return row < count ? keys.key(row)
                       : std::string_view(readings.data() + reading_keys[row - count].first);
  };
  const auto folded_of = [&](std::uint32_t row) {
    const std::uint32_t at = row < count ? key_folded[row] : reading_folded[row - count];
    return at == kSameAsOriginal ? original_of(row) : std::string_view(folded_block.data() + at);
  };
  // Compares bytes as unsigned values, whatever the locale. Rows that fold alike follow the order
  // of their articles in the data file, and rows of one key their own numbers, so the result does
  // not vary from run to run.
  std::sort(rows.begin(), rows.end(), [&](std::uint32_t a, std::uint32_t b) {
    const int by = folded_of(a).compare(folded_of(b));
    if (by != 0) return by < 0;
    const std::uint32_t key_a = key_of_row(a);
    const std::uint32_t key_b = key_of_row(b);
    if (key_a != key_b) return offsets[key_a] < offsets[key_b];
    return a < b;
  });
  // Rows that say the same twice (two readings alike) once.
  rows.erase(std::unique(rows.begin(), rows.end(),
                         [&](std::uint32_t a, std::uint32_t b) {
                           return key_of_row(a) == key_of_row(b) && folded_of(a) == folded_of(b) &&
                                  original_of(a) == original_of(b);
                         }),
             rows.end());

  // The header entries' folded names sort before every key's that begins
  // with a letter, but not before all: they are merged in.
  std::vector<std::pair<std::string, const Header*>> header_rows;
  for (const Header& header : headers) {
    // Folding drops the hyphens: "00-database-utf8" is indexed as "00databaseutf8".
    dictd_fold(header.name, &folded);
    // Points into headers, which must not grow from here on.
    header_rows.emplace_back(folded, &header);
  }
  std::sort(header_rows.begin(), header_rows.end());

  OutputFile* index = set->add(options.name + ".index", problem);
  if (index == nullptr) return false;
  std::string line;
  std::size_t next_header = 0;
  // Writes the waiting headers that sort before this key or equal to it. A key "0" therefore comes
  // ahead of "00databaseinfo", and a key "a" after all four headers.
  const auto write_header_rows_before = [&](std::string_view folded_key, bool all) {
    while (next_header < header_rows.size() &&
           (all || std::string_view(header_rows[next_header].first) <= folded_key)) {
      const auto& [name, header] = header_rows[next_header++];
      line = name + "\t" + dictd_number(header->offset) + "\t" + dictd_number(header->size) + "\n";
      index->write(line);
    }
  };
  for (const std::uint32_t row : rows) {
    write_header_rows_before(folded_of(row), false);
    const std::string_view original = original_of(row);
    const std::uint32_t key = key_of_row(row);
    line.assign(folded_of(row));
    line += "\t" + dictd_number(offsets[key]) + "\t" + dictd_number(sizes[key]);
    // The fourth column gives the original spelling and is left off when folding changed nothing.
    if (original != folded_of(row)) {
      line.push_back('\t');
      // A tab inside the text would be read as the start of another column.
      for (char c : original) line.push_back(c == '\t' ? ' ' : c);
    }
    line.push_back('\n');
    index->write(line);
    // Counted as rows are written, so readings dropped as repeats are not included.
    if (row >= count) ++report->synonyms;
  }
  // Writes the headers that sort after the last key, or all of them when there are no rows.
  write_header_rows_before({}, true);

  report->links = glossary->links();
  report->unresolved = glossary->unresolved();
  return true;
}

}  // namespace navu::exporter
