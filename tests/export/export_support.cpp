// SPDX-License-Identifier: MIT
#include "export/export_support.h"

#include <dirent.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <random>

#include "hazard_dictionaries.h"
#include "sjis_literal.h"

namespace navu::testing {
namespace {

// Builds the dictionaries the export tests feed in and works out what a right export must hold.
// expected_articles runs navu-utf8, parses one JSON object per output line, groups the entries by
// key and passes each headword to reading_of, which decodes it to code points, looks for bracketed
// kana from the end and encodes that stretch again. random_dictionary writes Shift_JIS text
// through sj, and export_fixtures puts it beside the fixed cases. No state is kept between calls:
// the random choices follow from the seed alone.
std::vector<char32_t> code_points(const std::string& text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    const std::size_t n = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
    // The mask keeps the data bits of the lead byte: 0x1F, 0x0F and 0x07 for lengths 2, 3 and 4.
    char32_t c = n == 1 ? b : b & (0x3F >> (n - 1));
    for (std::size_t k = 1; k < n && i + k < text.size(); ++k) {
      c = c << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    out.push_back(c);
    i += n;
  }
  return out;
}

// U+30FC is the long vowel mark, and the pairs at 309D and 30FD are iteration marks. The middle
// dot U+30FB is left out, so a bracket that holds one is no reading. The last range is halfwidth
// katakana with its sound marks.
bool kana(char32_t c) {
  return (c >= 0x3041 && c <= 0x3096) || (c >= 0x30A1 && c <= 0x30FA) || c == 0x30FC ||
         c == 0x309D || c == 0x309E || c == 0x30FD || c == 0x30FE || (c >= 0xFF66 && c <= 0xFF9F);
}

// Encodes the points from `from` up to but not including `to`, the reverse of code_points. U+3042
// takes the three-byte branch: E3 from its top four bits, then 81 and 82 from six bits each.
std::string utf8_of(const std::vector<char32_t>& points, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) {
    const char32_t c = points[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace

// Works backwards from the end. In "#カード [かーど] (2)" the 13 points after "#" lose " (2)", which
// leaves end at 9, just past the bracket; open then steps from 8 back to 5, and points 5 to 7 are
// the reading. The line must not be empty, or substr(1) throws.
std::string reading_of(const std::string& headword) {
  const std::vector<char32_t> c = code_points(headword.substr(1));
  std::size_t end = c.size();
  while (end > 0 && c[end - 1] == ' ') --end;
  if (end > 0 && c[end - 1] == ')') {
    std::size_t i = end - 1;
    while (i > 0 && c[i - 1] >= '0' && c[i - 1] <= '9') --i;
    if (i < end - 1 && i >= 2 && c[i - 1] == '(' && c[i - 2] == ' ') {
      end = i - 2;
      while (end > 0 && c[end - 1] == ' ') --end;
    }
  }
  if (end == 0 || c[end - 1] != ']') return "";
  std::size_t open = end - 1;
  while (open > 0 && kana(c[open - 1])) --open;
  // open is now the first kana. If it never moved there is none, as in "[processor]"; below 3
  // there is no room for a headword character, a blank and the bracket.
  if (open == end - 1 || open < 3 || c[open - 1] != '[' || c[open - 2] != ' ') return "";
  bool headword_before = false;
  for (std::size_t i = 0; i + 2 < open; ++i) headword_before |= c[i] != ' ';
  return headword_before ? utf8_of(c, open, end - 1) : "";
}

std::string stardict_word(const std::string& word) {
  if (word.size() < 256) return word;
  // word[255] is the first byte to drop. If it continues a character, the cut moves back to where
  // that character starts: 64 four-byte characters make 256 bytes and are cut to 252, which is 63
  // characters.
  std::size_t cut = 255;
  while (cut > 0 && (static_cast<unsigned char>(word[cut]) & 0xC0) == 0x80) --cut;
  return word.substr(0, cut);
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  // readdir promises no order, and the tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

Outcome run_export(const std::string& directory, const std::vector<std::string>& args,
                   const std::vector<std::string>& env) {
  Command command;
  command.program = NAVU_EXPORT_BINARY;
  command.argv = {command.program};
  command.argv.insert(command.argv.end(), args.begin(), args.end());
  command.environment = env;
  command.directory = directory;
  return run_command(command);
}

Expected expected_articles(const std::string& directory, const std::string& file) {
  Command command;
  command.program = NAVU_UTF8_BINARY;
  command.argv = {command.program, "--json", "-a", "-d", file, ""};
  command.directory = directory;
  const Outcome outcome = run_command(command);
  Expected expected;
  for (const std::string& line : split_lines(outcome.out)) {
    const nlohmann::json entry = nlohmann::json::parse(line);
    const std::string key = entry["key"];
    if (key.empty()) continue;  // no key, no article
    // A homonym finds its key's article already there and adds its lines at the end, so an article
    // follows the order of the output, while keys takes the key only once.
    auto [article, added] = expected.articles.try_emplace(key);
    if (added) expected.keys.push_back(key);
    const std::string headword = entry["headword"];
    article->second.push_back(headword);
    for (const auto& body : entry["body"]) article->second.push_back(body.get<std::string>());
    const std::string reading = reading_of(headword);
    if (!reading.empty()) {
      std::vector<std::string>& keys = expected.readings[reading];
      if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
    }
  }
  return expected;
}

std::string random_dictionary(unsigned seed, int entries) {
  std::mt19937 random(seed);
  const auto pick = [&](const std::vector<std::string>& from) {
    return from[random() % from.size()];
  };
  const std::vector<std::string> ascii = {"key", "Key", "KEY", "memory", "Memory", "RAM", "ram",
                                          "C++", "x-ray", "a b", "Tab", "ZIP", "zip", "co-op"};
  const std::vector<std::string> japanese = {"カード", "メモリ", "記憶", "装置", "きー", "ｶｰﾄﾞ",
                                             "①番", "髙橋", "ＣＰＵ", "表", "ソ", "能力"};
  const std::vector<std::string> kana = {"かーど", "めもり", "きおく", "そうち", "キー", "ｶｰﾄﾞ",
                                         "ひょう", "のうりょく"};
  const std::vector<std::string> words = {"本文", "説明", "text", "装置の", "ことば", "、", "。",
                                          "Memory", "①", "髙", "～", "∥", "\"quoted\"", "<tag>",
                                          "a&b", "100%"};
  std::vector<std::string> keys;
  std::string text = sj("乱数の辞書 " + std::to_string(seed) + "\r\n説明の行\r\n-----\r\n");
  for (int i = 0; i < entries; ++i) {
    std::string key;
    // Of ten values, three repeat an earlier key, three give ASCII and four Japanese. The first
    // entry has no earlier key, so there 0 to 2 give ASCII as well.
    const unsigned kind = random() % 10;
    if (kind < 3 && !keys.empty()) {
      key = keys[random() % keys.size()];  // a homonym, near or far
    } else if (kind < 6) {
      key = pick(ascii) + (random() % 2 ? pick(ascii) : "");
    } else {
      key = pick(japanese) + (random() % 2 ? pick(japanese) : "");
    }
    keys.push_back(key);
    std::string headword = key;
    if (random() % 3 == 0) headword += " (" + std::to_string(random() % 9 + 1) + ")";
    const unsigned layout = random() % 4;
    if (layout == 0) {
      // Padded to 22 bytes in Shift_JIS, then the reading.
      std::size_t size = sj(headword).size();
      while (size++ < 22) headword += " ";
      // This blank comes on top of the padding, so the bracket has one before it even when the
      // headword fills 22 bytes or more.
      headword += " [" + pick(kana) + "]";
    } else if (layout == 1) {
      headword += " [" + pick(kana) + "]";
    } else if (layout == 2 && random() % 2) {
      headword += " [processor]";
    }
    const char* end = random() % 5 == 0 ? "\n" : "\r\n";
    text += sj("#" + headword) + end;
    const int lines = 1 + static_cast<int>(random() % 4);
    for (int l = 0; l < lines; ++l) {
      std::string line;
      const int count = 1 + static_cast<int>(random() % 8);
      for (int w = 0; w < count; ++w) line += pick(words);
      const unsigned extra = random() % 8;
      // The current key is already in keys, so the list is not empty here, and an entry may refer
      // to itself.
      if (extra == 0) line += "→" + keys[random() % keys.size()];
      if (extra == 1) line += "→どこにもない言葉";
      if (extra == 2) line += "→" + pick(ascii) + " (2)";
      if (extra == 3 && l == 0) {
        while (line.size() < 1200) line += "長い行の本文";
      }
      text += sj(line) + end;
    }
    if (random() % 3) text += end;  // else the next headword line ends the entry
  }
  return text + "\x1a";
}

std::vector<Fixture> export_fixtures(int random_count) {
  std::vector<Fixture> all;
  all.push_back({"the sample", "WAVE.DIC", read_file(std::string(NAVU_EXAMPLES_DIR) + "/WAVE.DIC")});
  int n = 0;
  for (auto& [name, bytes] : hazard_dictionaries()) {
    all.push_back({name, "HAZARD" + std::to_string(++n) + ".DIC", bytes});
  }
  for (int i = 0; i < random_count; ++i) {
    // The seed follows from the name: "random 2" is random_dictionary(1002, 150).
    all.push_back({"random " + std::to_string(i), "RANDOM" + std::to_string(i) + ".DIC",
                   random_dictionary(static_cast<unsigned>(1000 + i), 150)});
  }
  all.push_back({"UTF-8 with characters CP932 has not", "UTF8.DIC",
                 "\xef\xbb\xbf" "Wörterbuch 😀\r\nnotes\r\n-\r\n#café\r\nコーヒー店。→crème\r\n"
                 "#crème [くりーむ]\r\n乳脂。→café\r\n\r\n#😀 [えがお]\r\n笑顔。한국어도。\r\n",
                 1});  // "crème [くりーむ]" is a key, "crème" none
  // 86 faces take 1032 bytes in their CP932 form: the first piece of the
  // line ends inside the 86th, which navu-utf8 shows whole on the next
  // line, before the link.
  std::string faces;
  // At 12 bytes each, 85 faces take 1020 and the 86th runs on to 1032. The one link expected is
  // the "→f" behind them, so the count also shows that the cut did not lose it.
  for (int i = 0; i < 86; ++i) faces += "😀";
  all.push_back({"a UTF-8 line cut inside a character CP932 has not", "CUT.DIC",
                 "-\n#e\n" + faces + "→f\n#f\nf.\n", 1});
  return all;
}

}  // namespace navu::testing
