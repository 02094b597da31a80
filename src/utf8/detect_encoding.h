// SPDX-License-Identifier: MIT
// Telling the encoding a dictionary is stored in: the one decision that
// every UTF-8 front end makes the same way, for any file.
//
// - A byte order mark says it: UTF-8, UTF-16 (read) or UTF-32 (not read).
// - NUL bytes in the pattern of UTF-32 mean UTF-32. UTF-16 without a mark
//   is weighed as a reading like the others below, where NULs stand on one
//   side of the byte pairs more often than on the other (line ends, ASCII).
// - Many control bytes (more than one in 16 of at least 512 bytes), or
//   NULs in more than one byte in 8, mean a binary file.
// - ISO-2022-JP: escape sequences that switch to JIS X 0208 or 0212, and
//   no byte above 0x7F.
// - Else the text is read as Shift_JIS, UTF-8 and EUC-JP (and UTF-16 where
//   the NULs allow it), and each reading is weighed by how plausible it is
//   as the text of a Japanese dictionary: kana, punctuation and common
//   kanji count most, rare kanji little; half-width kana count in runs,
//   not glued to Latin letters; Latin letters with diacritics count where
//   they stand in a word, and Japanese characters not inside one; every
//   sequence that is no valid character counts against its reading, but
//   one bad byte does not outweigh much good text. The best reading wins,
//   Shift_JIS on a tie (as it always was).
//   Text that is ASCII throughout is Shift_JIS, without doubt.
// - A file that no reading fits (many invalid sequences in each) is not
//   read: it is named as what it looks like, Latin-1 or unknown.
//
// The bytes looked at: the first 64 KiB, and a sample of blocks from
// across the rest of a larger file (all of it when the rest is small); when
// that holds too few characters beyond ASCII to tell, the file is read on
// until it does or ends. What lies behind a 0x1A is no text (the reader
// stops there) and is not looked at.
//
// Where the evidence is weak (the winner hardly ahead of another reading)
// or mixed (the winner fits badly too), the decision says so, and the
// front ends say so once on standard error. An encoding told by the user
// (--encoding) is taken as it is, behind a byte order mark of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace navu {

// The encodings a dictionary can be read in.
enum class TextEncoding {
  kShiftJis,
  kUtf8,
  kEucJp,
  kIso2022Jp,
  kUtf16Le,
  kUtf16Be,
};

// What a file that cannot be read looks like.
enum class ForeignEncoding {
  kNone,
  kUtf32,
  kBinary,   // no text at all
  kLatin1,   // single bytes above 0x7F within Latin words
  kUnknown,  // text in none of the encodings that can be read
};

enum class Doubt {
  kNone,
  kClose,  // another reading came close: too little text tells them apart
  kPoor,   // no reading fits well: many sequences are no valid characters
};

struct EncodingDecision {
  TextEncoding encoding = TextEncoding::kShiftJis;
  ForeignEncoding foreign = ForeignEncoding::kNone;  // not kNone: not read
  std::size_t mark_size = 0;  // bytes of the byte order mark at the start
  Doubt doubt = Doubt::kNone;
  TextEncoding rival = TextEncoding::kShiftJis;  // kClose: the one that came close
  bool told = false;  // the encoding was told, not guessed
};

// Reads up to `room` bytes at `offset` into `into`; how many it read, 0 at
// the end or on an error.
using ReadAt = std::function<std::size_t(std::uint64_t offset, char* into, std::size_t room)>;

// Decides for the file of `size` bytes that `read` reads. With `told`, the
// encoding is that one.
EncodingDecision decide_encoding(const ReadAt& read, std::uint64_t size,
                                 std::optional<TextEncoding> told = std::nullopt);

// The same for a file whose bytes are all in memory.
EncodingDecision decide_encoding(std::string_view bytes,
                                 std::optional<TextEncoding> told = std::nullopt);

// The encoding's usual name ("Shift_JIS", "UTF-8", "EUC-JP", ...).
const char* encoding_name(TextEncoding encoding);

// The name --encoding takes for it ("shift_jis", "utf-8", ...).
const char* encoding_option_name(TextEncoding encoding);

// The encoding an --encoding value names: the names above, in any letter
// case, "-" and "_" alike, and the aliases sjis, cp932, utf8, eucjp.
std::optional<TextEncoding> parse_encoding_name(std::string_view name);

// The names --encoding takes, for messages: "shift_jis, utf-8, ...".
std::string encoding_option_names();

// For a doubtful decision, what is said on standard error behind "FILE: ",
// in one line: the encoding chosen, why it is in doubt, and how to tell
// another. Empty when there is no doubt.
std::string describe_doubt(const EncodingDecision& decision);

// For a file that is not read, the reason behind "FILE: ".
std::string describe_foreign(ForeignEncoding foreign);

}  // namespace navu
