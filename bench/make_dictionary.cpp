// SPDX-License-Identifier: MIT
// make_dictionary: writes a synthetic dictionary for the benchmark.
//
//   make_dictionary [--shape NAME] SIZE OUTPUT
//
// SIZE is a byte count with an optional K, M or G suffix (powers of 1024);
// the file comes out at most that long (give or take one planted entry on
// tiny sizes). The text is Shift_JIS with CRLF line ends: a short preamble
// closed by a "-" line, then entries of a headword line and 1 to 6 body
// lines of 40 to 180 bytes, an empty line between entries, and a final 0x1A.
// Headwords are katakana, kanji, ASCII or mixed; about half are padded to
// 22 bytes and followed by " [reading]", some carry a homonym number
// " (2)", some body lines end in "→" and a recent headword.
//
// Planted at fixed fractions of the file, whatever its size:
//   NAVUBENCHWORD   one headword, present exactly once, and named after
//                   "→" in three other entries' body lines;
//   NAVUBENCHABSENT nowhere (no headword starts with NAVUBENCH but the one);
//   CHAIN00..CHAIN20  a chain of 20 references, each body "→" the next
//                   one, CHAIN20 without an arrow, so that a reference
//                   walk from CHAIN00 looks up 21 words;
//   FUZZYWORD       in full-width letters in five body lines, for a fuzzy
//                   full-text search for "fuzzyword".
//
// That is the "ordinary" shape, the default. The other shapes put the same
// kind of text into layouts that a reader must also get through fast; none
// of them holds the planted items above except where named:
//   huge-outside   a stretch of ordinary entries (1/64 of SIZE), an empty
//                  line, then four huge lines that belong to no entry, then
//                  the tail: NAVUBENCHWORD as a headword, an entry with
//                  "→NAVUBENCHWORD", and ordinary entries (1/64 of SIZE);
//   huge-body      the same, but the huge part is one body line of an entry;
//   huge-preamble  the preamble holds one huge line before its "-" line,
//                  then comes the tail;
//   lines-4k       ordinary entries whose body lines are all 4096 bytes long,
//                  NAVUBENCHWORD at 95/100 and a reference to it at 97/100
//                  that ends the second 1023-byte piece of its line;
//   cr-only        ordinary entries with every CRLF a lone CR, so that text
//                  mode sees one line and reads it in 1023-byte pieces; the
//                  "-" line and a headword "NAVUBENCHWORD (1)" (in the last
//                  1/64) are put where pieces begin, so that they count, and
//                  its body fills two pieces, so that the next piece begins
//                  with the "#" of the next entry;
//   a-headwords    ordinary entries, but every headword begins with ア; the
//                  headwords アいう, アイウ, アｲｳ and アイウ (2) are planted at
//                  3/10, 5/10, 7/10 and 9/10, and no other headword is アイウ.
// The huge lines are running text without "#" or "-", and so are the body
// lines, so that no piece of a long line begins a headword or ends the
// preamble by chance.
//
// The generator uses one fixed-seed generator, so the same SHAPE and SIZE
// give the same bytes on every machine.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// splitmix64: small, fast, and the same sequence everywhere.
struct Random {
  std::uint64_t state = 0x6E617675'62656E63ULL;
};

std::uint64_t next(Random* r) {
  std::uint64_t z = (r->state += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

// A number in [0, n).
unsigned below(Random* r, unsigned n) {
  return static_cast<unsigned>(next(r) % n);
}

// A number in [lo, hi].
unsigned between(Random* r, unsigned lo, unsigned hi) {
  return lo + below(r, hi - lo + 1);
}

void put2(std::string* s, unsigned code) {
  s->push_back(static_cast<char>(code >> 8));
  s->push_back(static_cast<char>(code & 0xFF));
}

// Two-byte characters. Hiragana 0x829F-0x82F1 and katakana 0x8340-0x8396
// (0x837F is no character) as they stand in the code table; kanji from the
// first level, 0x889F-0x9872, with every valid trail byte.
void add_hiragana(Random* r, std::string* s) { put2(s, 0x829F + below(r, 83)); }

void add_katakana(Random* r, std::string* s) {
  unsigned code = 0x8340 + below(r, 86);
  if (code >= 0x837F) ++code;
  put2(s, code);
}

void add_kanji(Random* r, std::string* s) {
  // Lead bytes 0x88-0x98 times 188 trail bytes, from 0x889F to 0x9872.
  unsigned p = 94 + below(r, 2965);
  unsigned t = p % 188;
  unsigned trail = t < 63 ? 0x40 + t : 0x80 + (t - 63);
  put2(s, (0x88 + p / 188) << 8 | trail);
}

void add_fullwidth_upper(std::string* s, char c) { put2(s, 0x8260 + (c - 'A')); }
void add_fullwidth_lower(std::string* s, char c) { put2(s, 0x8281 + (c - 'a')); }

constexpr unsigned kLongVowel = 0x815B;  // ー
constexpr unsigned kComma = 0x8141;      // 、
constexpr unsigned kStop = 0x8142;       // 。
constexpr unsigned kMiddleDot = 0x8145;  // ・
constexpr unsigned kOpenParen = 0x8169;  // （
constexpr unsigned kCloseParen = 0x816A; // ）
constexpr unsigned kArrow = 0x81A8;      // →

const char* const kVocabulary[] = {
    "data",   "memory", "bit",     "byte",    "file",    "disk",   "network",
    "server", "client", "bus",     "port",    "cache",   "clock",  "signal",
    "kernel", "driver", "buffer",  "packet",  "frame",   "record", "address",
    "device", "mode",   "level",   "line",    "code",    "unit",   "stream",
    "table",  "index",  "channel", "console", "monitor", "modem",  "sector",
};
constexpr unsigned kVocabularySize = sizeof kVocabulary / sizeof kVocabulary[0];

// Headwords.

void add_katakana_word(Random* r, std::string* s) {
  unsigned n = between(r, 2, 7);
  for (unsigned i = 0; i < n; ++i) {
    add_katakana(r, s);
    if (i > 0 && below(r, 6) == 0) put2(s, kLongVowel);
  }
}

void add_kanji_word(Random* r, std::string* s) {
  unsigned n = between(r, 2, 4);
  for (unsigned i = 0; i < n; ++i) add_kanji(r, s);
}

void add_acronym(Random* r, std::string* s) {
  unsigned n = between(r, 2, 5);
  for (unsigned i = 0; i < n; ++i) s->push_back(static_cast<char>('A' + below(r, 26)));
}

// A headword without layout, at most 8 ASCII letters and without digits, so
// it never equals or starts like a planted word.
std::string make_headword(Random* r) {
  std::string s;
  unsigned kind = below(r, 100);
  if (kind < 35) {
    add_katakana_word(r, &s);
  } else if (kind < 60) {
    add_kanji_word(r, &s);
  } else if (kind < 75) {
    add_acronym(r, &s);
  } else if (kind < 85) {
    s = kVocabulary[below(r, kVocabularySize)];
    s[0] = static_cast<char>(s[0] - 'a' + 'A');
  } else if (kind < 95) {
    add_acronym(r, &s);
    add_katakana_word(r, &s);
  } else {
    std::string a;
    add_acronym(r, &a);
    for (char c : a) add_fullwidth_upper(&s, c);
  }
  return s;
}

// Appends " [reading]" in hiragana.
void add_reading(Random* r, std::string* s) {
  *s += " [";
  unsigned n = between(r, 2, 9);
  for (unsigned i = 0; i < n; ++i) add_hiragana(r, s);
  *s += "]";
}

// Puts the headword `word` into one of the layouts a glossary uses.
std::string lay_out_headword(Random* r, const std::string& word) {
  std::string s = word;
  unsigned layout = below(r, 100);
  if (layout < 45 && s.size() <= 22) {
    s.resize(22, ' ');
    add_reading(r, &s);
  } else if (layout < 53) {
    s += " (";
    s.push_back(static_cast<char>('1' + below(r, 3)));
    s += ")";
    if (s.size() <= 22 && below(r, 2) == 0) {
      s.resize(22, ' ');
      add_reading(r, &s);
    }
  } else if (layout < 56) {
    // Longer than the padded width: the reading's bracket is not at 23.
    while (s.size() <= 24) add_kanji(r, &s);
    add_reading(r, &s);
  }
  return s;
}

// Body text.

// Appends one token of running text; `at_start` keeps blanks off the front.
void add_token(Random* r, std::string* s, bool at_start) {
  unsigned kind = below(r, 100);
  if (kind < 32) {
    unsigned n = between(r, 1, 4);
    for (unsigned i = 0; i < n; ++i) add_kanji(r, s);
  } else if (kind < 62 || at_start) {
    unsigned n = between(r, 1, 5);
    for (unsigned i = 0; i < n; ++i) add_hiragana(r, s);
  } else if (kind < 76) {
    add_katakana_word(r, s);
  } else if (kind < 86) {
    s->push_back(' ');
    if (below(r, 3) == 0) {
      add_acronym(r, s);
    } else {
      *s += kVocabulary[below(r, kVocabularySize)];
    }
    s->push_back(' ');
  } else if (kind < 94) {
    put2(s, below(r, 2) == 0 ? kComma : kMiddleDot);
  } else if (kind < 96) {
    // Half-width katakana, always behind a blank, some with a voiced mark.
    s->push_back(' ');
    unsigned n = between(r, 2, 6);
    for (unsigned i = 0; i < n; ++i) {
      s->push_back(static_cast<char>(0xA6 + below(r, 56)));
      if (below(r, 5) == 0) s->push_back(static_cast<char>(0xDE));
    }
  } else if (kind < 98) {
    put2(s, kOpenParen);
    unsigned n = between(r, 1, 4);
    for (unsigned i = 0; i < n; ++i) s->push_back(static_cast<char>('0' + below(r, 10)));
    put2(s, kCloseParen);
  } else {
    s->push_back(' ');
    unsigned n = between(r, 1, 5);
    for (unsigned i = 0; i < n; ++i) s->push_back(static_cast<char>('0' + below(r, 10)));
    s->push_back(' ');
  }
}

constexpr std::size_t kLineMin = 40;
constexpr std::size_t kLineMax = 180;

// Running text from `line`'s current end until it holds at least `goal`
// bytes, never more than `limit`.
void fill_text(Random* r, std::string* line, std::size_t goal, std::size_t limit) {
  std::string token;
  while (line->size() < goal) {
    token.clear();
    add_token(r, &token, line->empty());
    if (line->size() + token.size() > limit) {
      if (line->size() + 2 > limit) break;
      token.clear();
      add_hiragana(r, &token);
    }
    *line += token;
  }
}

// A body line of 40 to 180 bytes, CRLF not counted.
std::string make_body_line(Random* r) {
  std::string line;
  fill_text(r, &line, between(r, kLineMin, kLineMax), kLineMax);
  if (line.size() + 2 <= kLineMax && below(r, 2) == 0) put2(&line, kStop);
  return line;
}

// A body line of 40 to 180 bytes that ends in "→" and `target`.
std::string make_reference_line(Random* r, const std::string& target) {
  std::string line;
  std::size_t room = kLineMax - 2 - target.size();
  std::size_t goal = between(r, kLineMin, kLineMax);
  goal = goal > 2 + target.size() ? goal - 2 - target.size() : 1;
  fill_text(r, &line, std::min(goal, room), room);
  put2(&line, kArrow);
  line += target;
  return line;
}

// A body line of 40 to 180 bytes that holds `word` somewhere inside.
std::string make_line_with(Random* r, const std::string& word) {
  std::string line;
  fill_text(r, &line, between(r, 8, 40), 60);
  line += word;
  fill_text(r, &line, std::max<std::size_t>(line.size() + between(r, 4, 60), kLineMin),
            kLineMax);
  return line;
}

// Running text of exactly `bytes` bytes, appended to `s`: as fill_text, in
// stretches of at most a body line, topped up with digits where a two-byte
// character would not fit.
void put_text(Random* r, std::string* s, std::size_t bytes) {
  std::size_t goal = s->size() + bytes;
  std::string stretch;
  while (s->size() < goal) {
    std::size_t want = std::min(goal - s->size(), kLineMax);
    stretch.clear();
    fill_text(r, &stretch, want, want);
    while (stretch.size() < want) stretch.push_back(static_cast<char>('0' + below(r, 10)));
    *s += stretch;
  }
}

// Planted items, each at a fixed fraction of the file.

constexpr int kChainLength = 21;  // CHAIN00 to CHAIN20

enum class PlantKind {
  kHeadword,       // NAVUBENCHWORD, a headword
  kReferenceTo,    // "→NAVUBENCHWORD" in a body line of an ordinary entry
  kChain,          // one of CHAIN00..CHAIN20
  kFuzzy,          // FUZZYWORD in full-width letters in a body line
  kPieceHeadword,  // NAVUBENCHWORD (1) where a piece begins (cr-only)
  kAiu,            // a spelling of アイウ, a headword (a-headwords)
};

struct Plant {
  double fraction;
  PlantKind kind;
  int number;  // chain link, fuzzy variant or spelling of アイウ
};

std::vector<Plant> make_plants() {
  std::vector<Plant> plants;
  plants.push_back({0.618, PlantKind::kHeadword, 0});
  for (double f : {0.21, 0.47, 0.83}) plants.push_back({f, PlantKind::kReferenceTo, 0});
  for (int i = 0; i < kChainLength; ++i) {
    // Spread over the file, and not in order, so the walk jumps around.
    int slot = (i * 8) % kChainLength;
    plants.push_back({0.02 + 0.046 * slot, PlantKind::kChain, i});
  }
  const double fuzzy_at[] = {0.13, 0.34, 0.56, 0.72, 0.94};
  for (int i = 0; i < 5; ++i) plants.push_back({fuzzy_at[i], PlantKind::kFuzzy, i});
  std::stable_sort(plants.begin(), plants.end(),
                   [](const Plant& a, const Plant& b) { return a.fraction < b.fraction; });
  return plants;
}

const char kPlantedWord[] = "NAVUBENCHWORD";

// ア, and アイウ as it is planted in the a-headwords shape.
const char kKatakanaA[] = "\x83\x41";
const char kAiu[] = "\x83\x41\x83\x43\x83\x45";

// FUZZYWORD as full-width letters, in upper, lower and mixed case.
std::string fuzzy_variant(int number) {
  static const char kWord[] = "FUZZYWORD";
  std::string s;
  for (int i = 0; kWord[i] != '\0'; ++i) {
    bool lower = number == 3 || (number == 4 && i != 0 && i != 5);
    if (lower) {
      add_fullwidth_lower(&s, static_cast<char>(kWord[i] - 'A' + 'a'));
    } else {
      add_fullwidth_upper(&s, kWord[i]);
    }
  }
  return s;
}

std::string chain_name(int i) {
  char name[24];
  std::snprintf(name, sizeof name, "CHAIN%02d", i);
  return name;
}

// Appends one line and its CRLF.
void put_line(std::string* out, const std::string& line) {
  *out += line;
  *out += "\r\n";
}

void put_headword_line(std::string* out, const std::string& text) {
  *out += '#';
  put_line(out, text);
}

// What the entries of a shape look like, and the generator's state.
struct Generator {
  Random r;
  std::size_t body_bytes = 0;  // 0: body lines of 40 to 180 bytes; else all this long
  bool a_headwords = false;    // every headword begins with ア
  std::vector<std::string> recent = std::vector<std::string>(64);  // to point to
  unsigned long long entries = 0;
};

std::string make_entry_headword(Generator* g) {
  std::string word = make_headword(&g->r);
  if (g->a_headwords) {
    word = kKatakanaA + word;
    // アイウ is left to the planted entries.
    if (word == kAiu) add_katakana(&g->r, &word);
  }
  return word;
}

// A body line of exactly `bytes` bytes.
std::string make_sized_line(Random* r, std::size_t bytes) {
  std::string line;
  put_text(r, &line, bytes);
  return line;
}

// Text mode reads a line without line feeds in pieces of this many bytes.
constexpr unsigned kPiece = 1023;

// A body line of exactly `bytes` bytes that ends in "→" and `target`. (In
// a line longer than a piece, the end of the target may land in a piece
// of its own, where a full-text search does not see it.)
std::string make_sized_reference_line(Random* r, const std::string& target, std::size_t bytes) {
  std::string line;
  put_text(r, &line, bytes - 2 - target.size());
  put2(&line, kArrow);
  line += target;
  return line;
}

std::string body_line(Generator* g) {
  return g->body_bytes == 0 ? make_body_line(&g->r) : make_sized_line(&g->r, g->body_bytes);
}

std::string reference_line(Generator* g, const std::string& target) {
  return g->body_bytes == 0 ? make_reference_line(&g->r, target)
                            : make_sized_reference_line(&g->r, target, g->body_bytes);
}

// The planted "→NAVUBENCHWORD" in a body line of `bytes` bytes. In a line
// longer than two pieces it ends the second piece, so that text mode reads
// it whole, at the end of a line, as in a short reference line.
std::string planted_reference_line(Generator* g) {
  if (g->body_bytes <= 2 * kPiece) return reference_line(g, kPlantedWord);
  std::string line;
  put_text(&g->r, &line, 2 * kPiece - 2 - (sizeof kPlantedWord - 1));
  put2(&line, kArrow);
  line += kPlantedWord;
  put_text(&g->r, &line, g->body_bytes - line.size());
  return line;
}

// Writes an entry whose headword is planted; the body is ordinary text.
void put_planted_entry(Generator* g, std::string* out, const Plant& plant) {
  Random* r = &g->r;
  if (plant.kind == PlantKind::kHeadword) {
    std::string head = kPlantedWord;
    head.resize(22, ' ');
    add_reading(r, &head);
    put_headword_line(out, head);
    put_line(out, body_line(g));
    put_line(out, body_line(g));
  } else if (plant.kind == PlantKind::kAiu) {
    // アいう, アイウ, アｲｳ, アイウ (2): two of them equal アイウ exactly,
    // all four fuzzily.
    std::string head = kKatakanaA;
    if (plant.number == 0) {
      head += "\x82\xa2\x82\xa4";
    } else if (plant.number == 2) {
      head += "\xb2\xb3";
    } else {
      head = kAiu;
    }
    if (plant.number == 3) {
      head += " (2)";
    } else {
      head.resize(22, ' ');
      add_reading(r, &head);
    }
    put_headword_line(out, head);
    put_line(out, body_line(g));
    put_line(out, body_line(g));
  } else {
    put_headword_line(out, chain_name(plant.number));
    put_line(out, body_line(g));
    if (plant.number + 1 < kChainLength) {
      std::string ref;
      put2(&ref, kArrow);
      ref += chain_name(plant.number + 1);
      put_line(out, ref);
    }
  }
}

// Appends an entry to `out`: the planted one, or an ordinary entry, which
// may carry a planted body line.
void put_entry(Generator* g, std::string* out, const Plant* plant) {
  Random* r = &g->r;
  if (plant != nullptr && plant->kind != PlantKind::kReferenceTo &&
      plant->kind != PlantKind::kFuzzy) {
    put_planted_entry(g, out, *plant);
    return;
  }
  std::string word = make_entry_headword(g);
  put_headword_line(out, lay_out_headword(r, word));
  unsigned lines = 1;
  unsigned pick = below(r, 100);
  if (pick >= 10) lines = 2;
  if (pick >= 25) lines = 3;
  if (pick >= 50) lines = 4;
  if (pick >= 70) lines = 5;
  if (pick >= 85) lines = 6;
  // Some entries point to another headword from their last line.
  bool refers = below(r, 100) < 12;
  for (unsigned i = 0; i < lines; ++i) {
    if (plant != nullptr && i == lines / 2) {
      if (plant->kind == PlantKind::kReferenceTo) {
        put_line(out, planted_reference_line(g));
      } else {
        put_line(out, make_line_with(r, fuzzy_variant(plant->number)));
      }
    }
    if (refers && i + 1 == lines) {
      put_line(out, reference_line(g, g->recent[below(r, 64)]));
    } else {
      put_line(out, body_line(g));
    }
  }
  g->recent[g->entries % 64] = word;
}

void put_preamble_title(std::string* out, unsigned long long size) {
  // 合成辞書（ベンチマーク用）
  put_line(out,
           "\x8d\x87\x90\xac\x8e\xab\x8f\x91\x81\x69\x83\x78\x83\x93\x83\x60"
           "\x83\x7d\x81\x5b\x83\x4e\x97\x70\x81\x6a");
  char line[128];
  std::snprintf(line, sizeof line, "Synthetic glossary for the navu benchmark, %llu bytes.",
                size);
  put_line(out, line);
  // 内容は乱数で作った架空のものです。
  put_line(out,
           "\x93\xe0\x97\x65\x82\xcd\x97\x90\x90\x94\x82\xc5\x8d\xec\x82\xc1"
           "\x82\xbd\x89\xcb\x8b\xf3\x82\xcc\x82\xe0\x82\xcc\x82\xc5\x82\xb7"
           "\x81\x42");
}

const char kPreambleEnd[] = "----------------------------------------";

void put_preamble(std::string* out, unsigned long long size) {
  put_preamble_title(out, size);
  put_line(out, kPreambleEnd);
}

bool parse_size(const char* text, unsigned long long* size) {
  char* end = nullptr;
  errno = 0;
  unsigned long long n = std::strtoull(text, &end, 10);
  if (errno != 0 || end == text) return false;
  unsigned long long unit = 1;
  if (*end == 'K' || *end == 'k') unit = 1ULL << 10;
  if (*end == 'M' || *end == 'm') unit = 1ULL << 20;
  if (*end == 'G' || *end == 'g') unit = 1ULL << 30;
  if (unit != 1) ++end;
  if (*end != '\0') return false;
  *size = n * unit;
  return *size > 0;
}

// Output in large writes.
struct Writer {
  std::FILE* file = nullptr;
  std::string buffer;
  unsigned long long written = 0;  // bytes handed to the file so far
  unsigned long long text = 0;     // bytes so far without their carriage returns
  bool failed = false;
};

constexpr std::size_t kFlushAt = 8 << 20;

bool flush(Writer* w) {
  if (!w->buffer.empty() &&
      std::fwrite(w->buffer.data(), 1, w->buffer.size(), w->file) != w->buffer.size()) {
    w->failed = true;
    return false;
  }
  w->written += w->buffer.size();
  w->buffer.clear();
  return true;
}

unsigned long long position(const Writer& w) { return w.written + w.buffer.size(); }

void append(Writer* w, const std::string& s) {
  w->buffer += s;
  w->text += s.size() - static_cast<std::size_t>(std::count(s.begin(), s.end(), '\r'));
  if (w->buffer.size() >= kFlushAt) flush(w);
}

// One huge line of running text, `bytes` long, and its CRLF.
void put_huge_line(Generator* g, Writer* w, unsigned long long bytes) {
  std::string stretch;
  while (bytes > 0) {
    std::size_t n = static_cast<std::size_t>(std::min<unsigned long long>(bytes, 1 << 20));
    stretch.clear();
    put_text(&g->r, &stretch, n);
    append(w, stretch);
    bytes -= n;
  }
  append(w, "\r\n");
}

// Bytes of running text that take the text read so far, `text`, to the next
// place where a piece begins.
std::size_t to_next_piece(unsigned long long text) {
  return static_cast<std::size_t>((kPiece - text % kPiece) % kPiece);
}

// The cr-only shape's planted entry: the text that brings the line to the
// start of a piece, the separating empty line (a lone CR, so nothing in
// text mode), then "#NAVUBENCHWORD (1)" and a body that fills this piece
// and the next one.
std::string make_piece_headword_entry(Random* r, unsigned long long text) {
  std::string s;
  put_text(r, &s, to_next_piece(text));
  s += '\r';
  std::string head = std::string("#") + kPlantedWord + " (1)";
  s += head;
  s += '\r';
  put_text(r, &s, 2 * kPiece - head.size());
  s += '\r';
  return s;
}

void drop_line_feeds(std::string* s) { s->erase(std::remove(s->begin(), s->end(), '\n'), s->end()); }

// Appends entries until the next one would take the file beyond `size`,
// planting `plants` on the way. With `cr_only`, every CRLF is a lone CR.
void put_entries(Generator* g, Writer* w, unsigned long long size,
                 const std::vector<Plant>& plants, bool cr_only) {
  std::size_t next_plant = 0;
  std::string entry;
  while (!w->failed) {
    entry.clear();
    const Plant* plant = nullptr;
    if (next_plant < plants.size() &&
        static_cast<double>(position(*w)) >= plants[next_plant].fraction * size) {
      plant = &plants[next_plant];
    }
    if (plant != nullptr && plant->kind == PlantKind::kPieceHeadword) {
      entry = make_piece_headword_entry(&g->r, w->text);
    } else {
      if (g->entries > 0) entry += "\r\n";  // the empty line between entries
      put_entry(g, &entry, plant);
      if (cr_only) drop_line_feeds(&entry);
    }
    // Stop before an entry that would not fit, unless planted items are
    // still to come (only on very small sizes).
    if (position(*w) + entry.size() + 1 > size && next_plant >= plants.size()) break;
    if (plant != nullptr) ++next_plant;
    append(w, entry);
    ++g->entries;
  }
}

// The end of a file whose bulk is huge lines: an empty line, the headword
// NAVUBENCHWORD, an entry that points to it, and ordinary entries up to
// `room` bytes in all.
std::string make_tail(Generator* g, std::size_t room) {
  std::string tail;
  const Plant head = {0, PlantKind::kHeadword, 0};
  const Plant reference = {0, PlantKind::kReferenceTo, 0};
  std::string entry;
  for (const Plant* plant : {&head, &reference, static_cast<const Plant*>(nullptr)}) {
    do {
      entry = "\r\n";
      put_entry(g, &entry, plant);
      if (plant == nullptr && tail.size() + entry.size() > room) return tail;
      tail += entry;
      ++g->entries;
    } while (plant == nullptr);
  }
  return tail;
}

enum class Shape {
  kOrdinary,
  kHugeOutside,
  kHugeBody,
  kHugePreamble,
  kLines4k,
  kCrOnly,
  kAHeadwords,
};

struct ShapeName {
  const char* name;
  Shape shape;
};

const ShapeName kShapes[] = {
    {"ordinary", Shape::kOrdinary},          {"huge-outside", Shape::kHugeOutside},
    {"huge-body", Shape::kHugeBody},         {"huge-preamble", Shape::kHugePreamble},
    {"lines-4k", Shape::kLines4k},           {"cr-only", Shape::kCrOnly},
    {"a-headwords", Shape::kAHeadwords},
};

void init_recent(Generator* g) {
  for (std::string& word : g->recent) word = make_entry_headword(g);
}

// The shapes whose bulk is huge lines. Returns false when SIZE leaves no
// room for them.
bool put_huge_shape(Generator* g, Writer* w, unsigned long long size, Shape shape) {
  const unsigned long long stretch = size / 64;
  std::string head;  // what comes between the entries and the huge lines
  if (shape == Shape::kHugePreamble) {
    put_preamble_title(&w->buffer, size);
    init_recent(g);
  } else {
    put_preamble(&w->buffer, size);
    init_recent(g);
    put_entries(g, w, stretch, {}, false);
    head = "\r\n";  // the empty line that ends the last entry
    if (shape == Shape::kHugeBody) {
      put_headword_line(&head, lay_out_headword(&g->r, make_entry_headword(g)));
    }
  }
  std::string tail = make_tail(g, static_cast<std::size_t>(stretch));
  std::string end;  // what follows the huge lines, before the tail
  if (shape == Shape::kHugePreamble) put_line(&end, kPreambleEnd);
  const unsigned lines = shape == Shape::kHugeOutside ? 4 : 1;
  unsigned long long fixed =
      position(*w) + head.size() + 2 * lines + end.size() + tail.size() + 1;
  if (fixed + lines > size) return false;
  unsigned long long huge = size - fixed;
  append(w, head);
  for (unsigned i = 0; i < lines; ++i) {
    put_huge_line(g, w, i + 1 < lines ? huge / lines : huge - (lines - 1) * (huge / lines));
  }
  append(w, end);
  append(w, tail);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const char* shape_name = "ordinary";
  int arg = 1;
  if (argc > 2 && std::strcmp(argv[1], "--shape") == 0) {
    shape_name = argv[2];
    arg = 3;
  }
  const ShapeName* shape = nullptr;
  for (const ShapeName& s : kShapes) {
    if (std::strcmp(s.name, shape_name) == 0) shape = &s;
  }
  unsigned long long size = 0;
  if (shape == nullptr || argc != arg + 2 || !parse_size(argv[arg], &size)) {
    std::fprintf(stderr, "usage: make_dictionary [--shape NAME] SIZE[K|M|G] OUTPUT\n"
                         "shapes:");
    for (const ShapeName& s : kShapes) std::fprintf(stderr, " %s", s.name);
    std::fprintf(stderr, "\n");
    return 2;
  }
  const char* output = argv[arg + 1];
  Writer w;
  w.file = std::fopen(output, "wb");
  if (w.file == nullptr) {
    std::fprintf(stderr, "make_dictionary: cannot create %s: %s\n", output,
                 std::strerror(errno));
    return 1;
  }
  w.buffer.reserve(kFlushAt + (1 << 20) + 4096);

  Generator g;
  bool fits = true;
  switch (shape->shape) {
    case Shape::kOrdinary:
      put_preamble(&w.buffer, size);
      init_recent(&g);
      put_entries(&g, &w, size, make_plants(), false);
      break;
    case Shape::kHugeOutside:
    case Shape::kHugeBody:
    case Shape::kHugePreamble:
      fits = put_huge_shape(&g, &w, size, shape->shape);
      break;
    case Shape::kLines4k:
      g.body_bytes = 4096;
      put_preamble(&w.buffer, size);
      init_recent(&g);
      put_entries(&g, &w, size,
                  {{0.95, PlantKind::kHeadword, 0},
                   {0.97, PlantKind::kReferenceTo, 0}},
                  false);
      break;
    case Shape::kCrOnly: {
      std::string preamble;
      put_preamble_title(&preamble, size);
      drop_line_feeds(&preamble);
      append(&w, preamble);
      // A line of running text, so that the "-" line begins a piece.
      std::string line;
      put_text(&g.r, &line, to_next_piece(w.text));
      line += '\r';
      line += kPreambleEnd;
      line += '\r';
      append(&w, line);
      init_recent(&g);
      put_entries(&g, &w, size, {{1 - 1.0 / 64, PlantKind::kPieceHeadword, 0}}, true);
      break;
    }
    case Shape::kAHeadwords:
      g.a_headwords = true;
      put_preamble(&w.buffer, size);
      init_recent(&g);
      put_entries(&g, &w, size,
                  {{0.3, PlantKind::kAiu, 0},
                   {0.5, PlantKind::kAiu, 1},
                   {0.7, PlantKind::kAiu, 2},
                   {0.9, PlantKind::kAiu, 3}},
                  false);
      break;
  }
  if (!fits) {
    std::fclose(w.file);
    std::remove(output);
    std::fprintf(stderr, "make_dictionary: %s: SIZE too small for the shape %s\n", output,
                 shape->name);
    return 2;
  }
  w.buffer.push_back('\x1A');
  bool ok = !w.failed && flush(&w);
  if (std::fclose(w.file) != 0) ok = false;
  if (!ok) {
    std::fprintf(stderr, "make_dictionary: cannot write %s: %s\n", output,
                 std::strerror(errno));
    return 1;
  }
  std::fprintf(stderr, "make_dictionary: %s: %s, %llu bytes, %llu entries\n", output,
               shape->name, w.written, g.entries);
  return 0;
}
