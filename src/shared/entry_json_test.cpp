// SPDX-License-Identifier: MIT
#include "shared/entry_json.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace navu {
namespace {

// Each object is one line that a JSON parser reads back field for field;
// bytes that are not UTF-8 (a file name, say) become U+FFFD.
TEST(EntryJson, OneLineThatParsesBack) {
  EntryRecord entry;
  entry.dictionary = "wave";
  entry.file = "dir/\xff\xfeWAVE.DIC";
  entry.offset = 1234567890123;
  entry.match = EntryMatch::kFullText;
  entry.word = "語\n";
  entry.headword = "#語 \"引用\" \\ \t";
  entry.key = "語";
  entry.body = {"一行目", "", "\x01\x1f\x7f"};
  const std::string line = entry_as_json(entry);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  const nlohmann::json parsed = nlohmann::json::parse(line);
  EXPECT_EQ(parsed["file"], "dir/\uFFFD\uFFFDWAVE.DIC");
  EXPECT_EQ(parsed["offset"], 1234567890123);
  EXPECT_EQ(parsed["match"], "full-text");
  EXPECT_EQ(parsed["word"], entry.word);
  EXPECT_EQ(parsed["headword"], entry.headword);
  EXPECT_EQ(parsed["body"], entry.body);
  // The fields in their documented order.
  EXPECT_TRUE(line.starts_with("{\"type\":\"entry\",\"dictionary\":\"wave\",\"file\":")) << line;

  const std::string listed = dictionary_as_json({"wave", "WAVE.DIC", 2328, "ＷＡＶＥ辞書"});
  EXPECT_EQ(listed, "{\"type\":\"dictionary\",\"name\":\"wave\",\"file\":\"WAVE.DIC\",\"size\":2328,"
                    "\"title\":\"ＷＡＶＥ辞書\"}");
}

}  // namespace
}  // namespace navu
