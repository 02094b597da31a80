// SPDX-License-Identifier: MIT
// navu-export's StarDict files read back by sdcv: every key and every
// reading of the sample, the hazard, random and UTF-8 dictionaries is
// found, and each article holds exactly the lines navu-utf8 prints for the
// key's entries. The .dict.dz files pass dictzip's own test, and reads of
// stretches around chunk edges give the text back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "dictd/dictd_harness.h"
#include "export/export_support.h"
#include "process.h"

namespace navu::testing {
namespace {

// Words sdcv takes for patterns rather than words: a leading "/" (fuzzy)
// or "|" (full text), or "*" and "?" anywhere.
bool sdcv_takes_literally(const std::string& word) {
  return !word.empty() && word[0] != '/' && word[0] != '|' &&
         word.find_first_of("*?") == std::string::npos;
}

std::string unescape_html(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') {
      out.push_back(text[i]);
      continue;
    }
    const std::size_t end = text.find(';', i);
    const std::string name = text.substr(i + 1, end - i - 1);
    out += name == "amp" ? "&" : name == "lt" ? "<" : name == "gt" ? ">" : name == "quot" ? "\"" : "?";
    i = end;
  }
  return out;
}

std::string percent_decoded(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// An HTML article as its lines of text; each link's target must be the
// text it shows, and a key.
std::vector<std::string> html_lines(const std::string& html, const std::set<std::string>& keys) {
  static const std::regex link("<a href=\"bword://([^\"]*)\">([^<]*)</a>");
  for (std::sregex_iterator it(html.begin(), html.end(), link), end; it != end; ++it) {
    const std::string target = percent_decoded((*it)[1]);
    EXPECT_EQ(target, unescape_html((*it)[2])) << html;
    EXPECT_TRUE(keys.count(target)) << "a link to no key: " << target;
  }
  std::string text = std::regex_replace(html, std::regex("<br>"), "\n");
  text = std::regex_replace(text, std::regex("<[^>]*>"), "");
  return split_lines(unescape_html(text));
}

// sdcv, as an unprivileged user with a fresh home when run as root (so
// that it cannot leave cache files beside the dictionary), on `words`.
std::vector<nlohmann::json> sdcv(const std::string& data_dir, const std::string& home,
                                 const std::vector<std::string>& words) {
  Command command;
  const std::string program = find_program("sdcv");
  command.argv = {"sdcv", "-n", "-x", "-e", "-j", "--data-dir", data_dir};
  if (::geteuid() == 0) {
    command.program = find_program("setpriv");
    command.argv.insert(command.argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534",
                                               "--clear-groups", program});
    command.argv.erase(command.argv.begin() + 5);  // the "sdcv" that setpriv replaces
    EXPECT_EQ(::chown(home.c_str(), 65534, 65534), 0);
  } else {
    command.program = program;
  }
  command.argv.insert(command.argv.end(), words.begin(), words.end());
  command.environment = {"HOME=" + home, "LANG=C.UTF-8", "LC_ALL=C.UTF-8"};
  command.directory = home;
  const Outcome outcome = run_command(command);
  EXPECT_EQ(outcome.failure, "");
  std::vector<nlohmann::json> answers;
  for (const std::string& line : split_lines(outcome.out)) answers.push_back(nlohmann::json::parse(line));
  EXPECT_EQ(answers.size(), words.size()) << outcome.err;
  return answers;
}

class StarDictExport : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(find_program("sdcv"), "") << "sdcv is not installed";
    ::chmod(dir_.path().c_str(), 0755);
  }
  TempDir dir_;
};

TEST_F(StarDictExport, SdcvFindsEveryKeyAndReadingWithNavuUtf8sLines) {
  for (const Fixture& fixture : export_fixtures(3)) {
    SCOPED_TRACE(fixture.name);
    write_file(dir_.file(fixture.file), fixture.bytes);
    const Expected expected = expected_articles(dir_.path(), fixture.file);
    ASSERT_FALSE(expected.keys.empty());
    for (const bool html : {true, false}) {
      SCOPED_TRACE(html ? "type h" : "type m");
      const std::string out = dir_.file(html ? "h" : "m");
      const Outcome exported =
          run_export(dir_.path(), {"-f", "stardict", "-o", out, "--json", "--force",
                                   std::string("--stardict-type=") + (html ? "h" : "m"),
                                   fixture.file});
      ASSERT_EQ(exported.exit_status, 0) << exported.err;
      const nlohmann::json report = nlohmann::json::parse(exported.out);
      const std::string name = report["dictionary"];
      const std::string folder = out + "/" + name;
      EXPECT_EQ(report["keys"], expected.keys.size());
      if (fixture.links >= 0) {
        EXPECT_EQ(report["links"], fixture.links);
      }
      ::chmod(out.c_str(), 0755);
      ::chmod(folder.c_str(), 0755);
      const std::vector<std::string> files = names_in(folder);

      std::vector<std::string> words;
      for (const std::string& key : expected.keys) {
        if (sdcv_takes_literally(key)) words.push_back(stardict_word(key));
      }
      const std::size_t key_words = words.size();
      for (const auto& [reading, keys] : expected.readings) {
        if (sdcv_takes_literally(reading)) words.push_back(stardict_word(reading));
      }
      ASSERT_GT(key_words, 0u);
      TempDir home;
      ::chmod(home.path().c_str(), 0755);
      // Without root to drop, the folder itself is made read-only.
      if (::geteuid() != 0) ::chmod(folder.c_str(), 0555);
      const std::vector<nlohmann::json> answers = sdcv(folder, home.path(), words);
      ::chmod(folder.c_str(), 0755);
      ASSERT_EQ(answers.size(), words.size());
      const std::set<std::string> key_set(expected.keys.begin(), expected.keys.end());
      const auto lines_of = [&](const nlohmann::json& answer) {
        std::string definition = answer["definition"];
        if (!definition.empty() && definition[0] == '\n') definition.erase(0, 1);
        return html ? html_lines(definition, key_set) : split_lines(definition);
      };
      std::size_t next = 0;
      for (const std::string& key : expected.keys) {
        if (!sdcv_takes_literally(key)) continue;
        const nlohmann::json& answer = answers[next++];
        bool found = false;
        for (const nlohmann::json& hit : answer) {
          if (hit["word"] != stardict_word(key)) continue;
          // Two keys cut to the same word share it; the key's own article
          // is among them.
          found = found || lines_of(hit) == expected.articles.at(key);
        }
        EXPECT_TRUE(found) << "key " << key << ": " << answer.dump().substr(0, 300);
      }
      // sdcv shows one article for a synonym, whichever of the keys that
      // share it; a reading that is a key itself finds that key's article.
      for (const auto& [reading, keys] : expected.readings) {
        if (!sdcv_takes_literally(reading)) continue;
        const nlohmann::json& answer = answers[next++];
        bool found = false;
        for (const nlohmann::json& hit : answer) {
          for (const std::string& key : keys) found |= hit["word"] == stardict_word(key);
          found |= hit["word"] == reading && key_set.count(reading);
        }
        EXPECT_TRUE(found) << "reading " << reading << ": " << answer.dump().substr(0, 300);
      }
      EXPECT_EQ(names_in(folder), files) << "sdcv left files beside the dictionary";
    }
  }
}

TEST_F(StarDictExport, TheIfoFileIsWhatReadersExpect) {
  write_file(dir_.file("WAVE.DIC"), read_file(std::string(NAVU_EXAMPLES_DIR) + "/WAVE.DIC"));
  ASSERT_EQ(run_export(dir_.path(), {"--format=stardict", "WAVE"}).exit_status, 0);
  const std::string ifo = read_file(dir_.file("wave/wave.ifo"));
  const std::vector<std::string> lines = split_lines(ifo);
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0], "StarDict's dict ifo file");
  EXPECT_EQ(lines[1], "version=2.4.2");
  EXPECT_EQ(ifo.back(), '\n');
  EXPECT_EQ(ifo.find('\r'), std::string::npos);
  std::map<std::string, std::string> fields;
  for (std::size_t i = 2; i < lines.size(); ++i) {
    const std::size_t equals = lines[i].find('=');
    ASSERT_NE(equals, std::string::npos) << lines[i];
    fields[lines[i].substr(0, equals)] = lines[i].substr(equals + 1);
  }
  EXPECT_EQ(fields["bookname"], "ＷＡＶＥ辞書　navu の見本辞書");
  EXPECT_EQ(fields["sametypesequence"], "h");
  EXPECT_EQ(fields["idxfilesize"], std::to_string(read_file(dir_.file("wave/wave.idx")).size()));
  EXPECT_EQ(fields["wordcount"], std::to_string(expected_articles(dir_.path(), "WAVE.DIC").keys.size()));
  EXPECT_NE(fields["description"].find("<br>"), std::string::npos);
  EXPECT_EQ(names_in(dir_.file("wave")),
            (std::vector<std::string>{"wave.dict.dz", "wave.idx", "wave.ifo", "wave.syn"}));
}

// The sample in UTF-8, EUC-JP and UTF-16 (what navu-utf8 reads beside
// Shift_JIS; the sample holds characters ISO-2022-JP has not), told by its
// bytes or by --encoding, gives the same files as in Shift_JIS.
TEST_F(StarDictExport, OtherEncodingsGiveTheSameFiles) {
  write_file(dir_.file("WAVE.DIC"), read_file(std::string(NAVU_EXAMPLES_DIR) + "/WAVE.DIC"));
  ASSERT_EQ(run_export(dir_.path(), {"-f", "stardict", "-o", "sjis", "WAVE.DIC"}).exit_status, 0);
  const std::vector<std::string> names = names_in(dir_.file("sjis/wave"));
  ASSERT_EQ(names.size(), 4u);
  const std::pair<const char*, const char*> encodings[] = {
      {"UTF-8", ""}, {"EUC-JP", ""}, {"UTF-16LE", "--encoding=utf-16le"}};
  for (const auto& [encoding, option] : encodings) {
    SCOPED_TRACE(encoding);
    Command convert;
    convert.program = "/bin/sh";
    convert.argv = {"sh", "-c", std::string("iconv -f CP932 -t ") + encoding + " WAVE.DIC > OTHER.DIC"};
    convert.directory = dir_.path();
    convert.environment = {"PATH=/usr/bin:/bin"};
    ASSERT_EQ(run_command(convert).exit_status, 0);
    std::vector<std::string> args = {"-f", "stardict", "--force", "-o", "other", "OTHER.DIC"};
    if (option[0] != '\0') args.insert(args.begin(), option);
    const Outcome exported = run_export(dir_.path(), args);
    ASSERT_EQ(exported.exit_status, 0) << exported.err;
    for (const std::string& name : names) {
      std::string other = name;
      other.replace(0, 4, "other");  // wave.idx is other.idx
      EXPECT_TRUE(read_file(dir_.file("sjis/wave/" + name)) ==
                  read_file(dir_.file("other/other/" + other)))
          << name;
    }
  }
}

// dictzip reads a stretch of the text with "-s OFFSET -e LENGTH".
std::string dictzip_read(const std::string& file, std::size_t offset, std::size_t length) {
  Command command;
  command.program = find_program("dictzip");
  command.argv = {"dictzip", "-d", "-c", "-s", std::to_string(offset), "-e",
                  std::to_string(length), file};
  command.directory = "/";
  const Outcome outcome = run_command(command);
  EXPECT_EQ(outcome.exit_status, 0) << outcome.err;
  return outcome.out;
}

TEST_F(StarDictExport, DictzipTestsTheFileAndReadsAroundChunkEdges) {
  ASSERT_NE(find_program("dictzip"), "") << "dictzip is not installed";
  // Enough text for several chunks.
  write_file(dir_.file("BIG.DIC"), random_dictionary(7, 3000));
  ASSERT_EQ(run_export(dir_.path(), {"-f", "stardict", "BIG.DIC"}).exit_status, 0);
  ASSERT_EQ(run_export(dir_.path(), {"-f", "stardict", "--no-compress", "-o", "plain", "BIG.DIC"})
                .exit_status,
            0);
  const std::string dz = dir_.file("big/big.dict.dz");
  const std::string text = read_file(dir_.file("plain/big/big.dict"));
  ASSERT_GT(text.size(), 4u * 58315u) << "too little text for the chunks to matter";
  Command test;
  test.program = find_program("dictzip");
  test.argv = {"dictzip", "-t", dz};
  test.directory = "/";
  const Outcome tested = run_command(test);
  EXPECT_EQ(tested.exit_status, 0) << tested.out << tested.err;
  const std::size_t edges[] = {0, 58315, 2 * 58315, 3 * 58315};
  for (std::size_t edge : edges) {
    for (std::size_t offset : {edge == 0 ? 0 : edge - 7, edge, edge + 1}) {
      for (std::size_t length : {1ul, 14ul, 58315ul + 20}) {
        EXPECT_TRUE(dictzip_read(dz, offset, length) == text.substr(offset, length))
            << offset << "+" << length;
      }
    }
  }
  // The last bytes.
  EXPECT_TRUE(dictzip_read(dz, text.size() - 5, 5) == text.substr(text.size() - 5));
}

}  // namespace
}  // namespace navu::testing
