// SPDX-License-Identifier: MIT
#include "navu-export/dictd_writer.h"

#include <locale.h>
#include <wctype.h>

#include <algorithm>

#include "navu-export/article_text.h"
#include "navu-export/dict_data.h"

namespace navu::exporter {
namespace {

locale_t utf8_locale() {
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
  if (size == 0 || *at + size > text.size()) {
    ++*at;
    return 0xFFFD;
  }
  char32_t value = size == 1 ? first : first & (0x3F >> (size - 1));
  for (std::size_t i = 1; i < size; ++i) value = value << 6 | (byte(*at + i) & 0x3F);
  *at += size;
  return value;
}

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

// One index line to be: the folded form (in the folded block) and what it
// points at.
struct Row {
  std::uint32_t folded_at;
  std::uint32_t folded_size;
  std::uint32_t key;      // whose article
  std::uint32_t reading;  // kNoReading, or where the reading's text is
  std::uint32_t reading_size;
};
constexpr std::uint32_t kNoReading = 0xFFFFFFFFu;

std::string header_entry(std::string_view name, std::string_view body) {
  return std::string(name) + "\n" + std::string(body);
}

}  // namespace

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

std::vector<std::string> dictd_file_names(const std::string& base) {
  return {base + ".dict.dz", base + ".dict", base + ".index"};
}

bool write_dictd(Glossary* glossary, const WriteOptions& options, OutputSet* set,
                 ExportReport* report, std::string* problem) {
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
  std::vector<std::uint64_t> offsets(count, 0);
  std::vector<std::uint32_t> sizes(count, 0);
  std::string folded_block;
  std::string readings;
  std::vector<Row> rows;
  std::string text;
  std::string folded;
  std::string folded_reading;
  const bool read = glossary->for_each_article(
      [&](std::uint32_t key, const std::vector<const Entry*>& entries) {
        dictd_fold(keys.key(key), &folded);
        if (folded.find_first_not_of(' ') == std::string::npos) {
          for (const Entry* entry : entries) {
            report->left_out.push_back(
                {entry->lines()[0].text, "its key holds no letter or digit, which dictd looks up by"});
          }
          return true;
        }
        text.clear();
        append_dictd_article(entries, &text);
        offsets[key] = data->size();
        sizes[key] = static_cast<std::uint32_t>(text.size());
        data->write(text);
        ++report->articles;
        ++report->keys;
        report->entries += entries.size();
        rows.push_back({static_cast<std::uint32_t>(folded_block.size()),
                        static_cast<std::uint32_t>(folded.size()), key, kNoReading, 0});
        folded_block += folded;
        for (const Entry* entry : entries) {
          if (entry->reading.empty()) continue;
          dictd_fold(entry->reading, &folded_reading);
          if (folded_reading == folded || folded_reading.empty()) continue;
          rows.push_back({static_cast<std::uint32_t>(folded_block.size()),
                          static_cast<std::uint32_t>(folded_reading.size()), key,
                          static_cast<std::uint32_t>(readings.size()),
                          static_cast<std::uint32_t>(entry->reading.size())});
          folded_block += folded_reading;
          readings += entry->reading;
        }
        return data->ok();
      },
      options.progress);
  glossary->finish_reading();
  if (!read && data->ok()) {
    *problem = report->file + ": the dictionary could not be read to its end";
    return false;
  }
  if (!data->finish(problem)) return false;

  const auto folded_of = [&](const Row& row) {
    return std::string_view(folded_block).substr(row.folded_at, row.folded_size);
  };
  const auto original_of = [&](const Row& row) {
    return row.reading == kNoReading ? keys.key(row.key)
                                     : std::string_view(readings).substr(row.reading, row.reading_size);
  };
  std::sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
    const int by = folded_of(a).compare(folded_of(b));
    if (by != 0) return by < 0;
    if (a.key != b.key) return offsets[a.key] < offsets[b.key];
    return a.reading < b.reading;
  });
  // Rows that say the same twice (two readings alike) once.
  rows.erase(std::unique(rows.begin(), rows.end(),
                         [&](const Row& a, const Row& b) {
                           return a.key == b.key && folded_of(a) == folded_of(b) &&
                                  original_of(a) == original_of(b);
                         }),
             rows.end());

  // The header entries' folded names sort before every key's that begins
  // with a letter, but not before all: they are merged in.
  std::vector<std::pair<std::string, const Header*>> header_rows;
  for (const Header& header : headers) {
    dictd_fold(header.name, &folded);
    header_rows.emplace_back(folded, &header);
  }
  std::sort(header_rows.begin(), header_rows.end());

  OutputFile* index = set->add(options.name + ".index", problem);
  if (index == nullptr) return false;
  std::string line;
  std::size_t next_header = 0;
  const auto write_header_rows_before = [&](std::string_view folded_key, bool all) {
    while (next_header < header_rows.size() &&
           (all || std::string_view(header_rows[next_header].first) <= folded_key)) {
      const auto& [name, header] = header_rows[next_header++];
      line = name + "\t" + dictd_number(header->offset) + "\t" + dictd_number(header->size) + "\n";
      index->write(line);
    }
  };
  for (const Row& row : rows) {
    write_header_rows_before(folded_of(row), false);
    const std::string_view original = original_of(row);
    line.assign(folded_of(row));
    line += "\t" + dictd_number(offsets[row.key]) + "\t" + dictd_number(sizes[row.key]);
    if (original != folded_of(row)) {
      line.push_back('\t');
      for (char c : original) line.push_back(c == '\t' ? ' ' : c);
    }
    line.push_back('\n');
    index->write(line);
    if (row.reading != kNoReading) ++report->synonyms;
  }
  write_header_rows_before({}, true);

  report->links = glossary->links();
  report->unresolved = glossary->unresolved();
  return true;
}

}  // namespace navu::exporter
