// SPDX-License-Identifier: MIT
#include "utf8/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace navu {
namespace {

// Tests the command-line parser through parse() and describe(): the first runs it on a short
// argument list, the second boils the resulting settings down to one line. Accepted command lines
// are then a table of arguments against such lines, and refused ones a table of arguments against
// error texts. Each run starts from a fresh Parsed, so no option carries over from one case to the
// next.
struct Parsed {
  Utf8Command command;
  Utf8Options options;
  std::string error;
};

// The program name goes in front because argument reading starts behind argv[0]; callers list only
// what a user would type. The vector dies on return, but a list file name that points into argv
// stays valid here, since the arguments are string literals.
Parsed parse(std::vector<const char*> args, const char* option_variable = nullptr) {
  args.insert(args.begin(), "navu-utf8");
  Parsed parsed;
  parsed.command = parse_utf8_command_line(static_cast<int>(args.size()), args.data(),
                                           option_variable, &parsed.options, &parsed.error);
  return parsed;
}

// The settings in short: flag letters, quiet mask, list file, the word
// and the names.
std::string describe(const Parsed& p) {
  const Settings& s = p.options.settings;
  std::string out;
  // The letters come in this fixed order whatever the order of the options, so "-azjt" is expected
  // as "ZTJA".
  if (s.fuzzy) out += 'Z';
  if (s.full_text) out += 'T';
  if (s.follow_references) out += 'J';
  if (s.standard_dictionaries) out += '9';
  if (s.prefix_match) out += 'A';
  // The mask is printed as a decimal number: "-q" alone gives S1, and with "-s" it gives S5. A
  // zero mask prints nothing.
  if (s.quiet_mask != 0) out += " S" + std::to_string(s.quiet_mask);
  if (s.has_list_file) out += " @" + std::string(s.list_file_name);
  if (p.options.json) out += " json";
  // The default prints nothing, so a bare "--color" that undoes an earlier "--color=never" leaves
  // no trace in the line.
  if (p.options.color != ColorChoice::kAuto) {
    out += p.options.color == ColorChoice::kAlways ? " always" : " never";
  }
  if (p.options.encoding.has_value()) out += std::string(" ") + encoding_name(*p.options.encoding);
  // Brackets set the search word apart from the names behind it: "-- -z -a" gives " [-z] -a".
  if (p.options.has_word) out += " [" + p.options.word + "]";
  for (const std::string& name : p.options.names) out += " " + name;
  return out;
}

TEST(Utf8CommandLine, BothFormsAnywhere) {
  struct Case {
    std::vector<const char*> args;
    const char* navuopt;
    std::string parsed;
  };
  // An option string with "/" counts only ahead of the word: in the fourth case "/Z" and "/T" set
  // flags, with "-a" between them, while "/A-" behind the word is a dictionary name. The mask
  // cases show that order matters: "/S4" sets the whole mask and "-q" adds to it, so "/S4 -q"
  // gives 5 but "-q /S4" gives 4.
  const Case cases[] = {
      {{"word"}, nullptr, " [word]"},
      {{"-azjt", "word", "D1"}, nullptr, "ZTJA [word] D1"},
      {{"word", "D1", "--fuzzy", "D2", "-q"}, nullptr, "Z S1 [word] D1 D2"},
      {{"/Z", "-a", "/T", "word", "/A-", "D"}, nullptr, "ZTA [word] /A- D"},
      {{"-s", "-q", "--standard", "w"}, nullptr, "9 S5 [w]"},
      {{"/S4", "-q", "w"}, nullptr, " S5 [w]"},
      {{"-q", "/S4", "w"}, nullptr, " S4 [w]"},   // in the order given
      {{"-f", "L.LST", "w"}, nullptr, " @L.LST [w]"},
      {{"--list-file=L.LST", "/@M.LST", "w"}, nullptr, " @M.LST [w]"},
      {{"-dA", "w", "--dictionary", "B", "C", "-d", "D"}, nullptr, " [w] A B C D"},
      {{"--json", "--color=never", "w"}, nullptr, " json never [w]"},
      {{"--color=always", "w"}, nullptr, " always [w]"},
      // "--color" alone is auto, as in grep: a word behind it is the word.
      {{"--color=never", "--color", "w"}, nullptr, " [w]"},
      {{"--color", "always", "w"}, nullptr, " [always] w"},
      {{"--encoding=euc-jp", "w"}, nullptr, " EUC-JP [w]"},
      {{"w", "--encoding", "SJIS", "D"}, nullptr, " Shift_JIS [w] D"},
      {{"--", "-z", "-a"}, nullptr, " [-z] -a"},
      {{"/T", "--", "/Z", "/A"}, nullptr, "T [/Z] /A"},
      {{"-", "D"}, nullptr, " [-] D"},
      {{"w"}, "ZA", "ZA [w]"},
      {{"/Z-", "w"}, "ZA", "A [w]"},
      {{"--fuz", "w"}, nullptr, "Z [w]"},   // an unambiguous beginning
  };
  for (const Case& c : cases) {
    Parsed p = parse(c.args, c.navuopt);
    EXPECT_EQ(p.command, Utf8Command::kSearch) << c.parsed << ": " << p.error;
    // Settings that describe() leaves out, such as max_count or path, would not be noticed here if
    // they changed.
    EXPECT_EQ(describe(p), c.parsed);
  }
  // NAVUOPT stays lenient: a letter it does not know is passed over.
  EXPECT_EQ(parse({"w"}, "QZ").command, Utf8Command::kSearch);
}

TEST(Utf8CommandLine, HelpVersionListAndMistakes) {
  EXPECT_EQ(parse({"-h"}).command, Utf8Command::kHelp);
  EXPECT_EQ(parse({"-Q", "w", "--help"}).command, Utf8Command::kHelp);
  EXPECT_EQ(parse({"x", "--version"}).command, Utf8Command::kVersion);
  // Help wins over version even when version comes first.
  EXPECT_EQ(parse({"-V", "-h"}).command, Utf8Command::kHelp);

  // "A" stands before "-l" and is still a name, not the word, so no brackets are expected.
  Parsed list = parse({"A", "-l", "B"});
  EXPECT_EQ(list.command, Utf8Command::kList);
  EXPECT_EQ(describe(list), " A B");

  struct Case {
    std::vector<const char*> args;
    const char* error;
  };
  // The whole message is compared, so a change of wording has to be made here too. Only short
  // options get the hint about "--", and in a cluster such as "-zx" the message names the
  // offending letter alone.
  const Case cases[] = {
      {{"-x", "w"}, "unknown option -x (see navu-utf8 --help); put \"--\" before a search word "
                    "that begins with \"-\""},
      {{"-zx", "w"}, "unknown option -x (see navu-utf8 --help); put \"--\" before a search word "
                     "that begins with \"-\""},
      {{"--nothing", "w"}, "unknown option --nothing (see navu-utf8 --help)"},
      {{"--prefix=1", "w"}, "option --prefix takes no value (see navu-utf8 --help)"},
      {{"w", "--dictionary"}, "option --dictionary needs a value (see navu-utf8 --help)"},
      {{"w", "-f"}, "option -f needs a value (see navu-utf8 --help)"},
      {{"/ZX", "w"}, "unknown option letter \"X\" in \"/ZX\" (see navu-utf8 --help)"},
      {{"--encoding=latin1", "w"}, "--encoding takes shift_jis, utf-8, euc-jp, iso-2022-jp, "
                                   "utf-16le, utf-16be, not \"latin1\" (see navu-utf8 --help)"},
      {{"-m", "0", "w"}, "-m/--max-count takes a number from 1 to 999999999, not \"0\" (see navu-utf8 --help)"},
      {{"--max-count=3x", "w"}, "-m/--max-count takes a number from 1 to 999999999, not \"3x\" (see navu-utf8 --help)"},
      {{"--path=", "w"}, "--path takes a folder, or folders separated by \":\" (see navu-utf8 --help)"},
      {{"-x", "-y"}, "unknown option -x (see navu-utf8 --help); put \"--\" before a search word "
                     "that begins with \"-\""},   // the first mistake
  };
  for (const Case& c : cases) {
    Parsed p = parse(c.args);
    EXPECT_EQ(p.command, Utf8Command::kError) << c.error;
    EXPECT_EQ(p.error, c.error);
  }
}

}  // namespace
}  // namespace navu
