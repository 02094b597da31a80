// SPDX-License-Identifier: MIT
#include "shared/entry_json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace navu {
namespace {

// Each object is one line that a JSON parser reads back field for field;
// bytes that are not UTF-8 in a text become U+FFFD.
TEST(EntryJson, OneLineThatParsesBack) {
  EntryRecord entry;
  entry.dictionary = "wave";
  entry.file = "dir/WAVE.DIC";
  entry.offset = 1234567890123;
  entry.match = EntryMatch::kFullText;
  entry.word = "語\n";
  entry.headword = "#語 \"引用\" \\ \t";
  entry.key = "語";
  entry.body = {"一行目", "", "\x01\x1f\x7f", "bad \xff byte"};
  const std::string line = entry_as_json(entry);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  const nlohmann::json parsed = nlohmann::json::parse(line);
  EXPECT_EQ(parsed["file"], "dir/WAVE.DIC");
  EXPECT_EQ(parsed["offset"], 1234567890123);
  EXPECT_EQ(parsed["match"], "full-text");
  EXPECT_EQ(parsed["word"], entry.word);
  EXPECT_EQ(parsed["headword"], entry.headword);
  EXPECT_EQ(parsed["body"][2], entry.body[2]);
  EXPECT_EQ(parsed["body"][3], "bad \uFFFD byte");
  // The fields in their documented order.
  EXPECT_TRUE(line.starts_with("{\"type\":\"entry\",\"dictionary\":\"wave\",\"file\":")) << line;

  const std::string listed = dictionary_as_json({"wave", "WAVE.DIC", 2328, "ＷＡＶＥ辞書"});
  EXPECT_EQ(listed, "{\"type\":\"dictionary\",\"name\":\"wave\",\"file\":\"WAVE.DIC\",\"size\":2328,"
                    "\"title\":\"ＷＡＶＥ辞書\"}");
  EXPECT_EQ(count_as_json({"wave", "WAVE.DIC", "カード", 3}),
            "{\"type\":\"count\",\"dictionary\":\"wave\",\"file\":\"WAVE.DIC\","
            "\"word\":\"カード\",\"count\":3}");
  EXPECT_EQ(suggestions_as_json("ねご", {"ねこ", "ねぎ"}),
            "{\"type\":\"suggestions\",\"word\":\"ねご\",\"suggestions\":[\"ねこ\",\"ねぎ\"]}");
}

// A file name that is no UTF-8 is given as its bytes in base64, which
// decode to the very name; a UTF-8 one stays a string.
TEST(EntryJson, FileNamesThatAreNoUtf8AreGivenAsTheirBytes) {
  const struct {
    std::string name;
    nlohmann::json json;
  } cases[] = {
      {"WAVE.DIC", "WAVE.DIC"},
      {"/usr/share/navu/辞書.DIC", "/usr/share/navu/辞書.DIC"},
      // "辞書.DIC" in Shift_JIS; the padding of one, two and no bytes.
      {"\x8e\xab\x8f\x91.DIC", {{"bytes", "jquPkS5ESUM="}}},
      {"\xff", {{"bytes", "/w=="}}},
      {"a\xfe", {{"bytes", "Yf4="}}},
      {"ab\xfd", {{"bytes", "YWL9"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json.dump());
    EntryRecord entry;
    entry.dictionary = c.name;
    entry.file = c.name;
    const nlohmann::json parsed = nlohmann::json::parse(entry_as_json(entry));
    EXPECT_EQ(parsed["file"], c.json);
    EXPECT_EQ(parsed["dictionary"], c.json);
    const nlohmann::json listed =
        nlohmann::json::parse(dictionary_as_json({c.name, c.name, 1, "t"}));
    EXPECT_EQ(listed["file"], c.json);
    EXPECT_EQ(listed["name"], c.json);
  }
}

}  // namespace
}  // namespace navu
