// SPDX-License-Identifier: MIT
#include "navu-export/article_assembler.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "navu-export/article_text.h"
#include "process.h"
#include "sjis_literal.h"

namespace navu::exporter {
namespace {

using navu::testing::read_file;
using navu::testing::sj;
using navu::testing::TempDir;
using navu::testing::write_file;

// Runs a small glossary through the assembler and checks both the article file and the places
// reported for it. Key A has entries first, third and last, so it takes the way through the
// scratch file, while B, C and D are written as they come. The marks "[", "|" and "]" make the
// opening, joining and closing texts visible in the result.
TEST(ArticleAssemblerTest, EachKeysEntriesMakeOneArticleWhereverTheyStand) {
  TempDir dir;
  write_file(dir.file("T.DIC"),
             sj("t\n-\n#A (1)\na1\n#B\nb\n#A (2)\na2\n#C (1)\nc1\n#C (2)\nc2\n#D\nd\n#A (3)\na3\n"));
  Glossary glossary;
  std::string problem;
  std::string doubt;
  ASSERT_TRUE(glossary.open(dir.file("T.DIC"), std::nullopt, &problem, &doubt)) << problem;
  OutputSet set(dir.path(), {});
  ASSERT_TRUE(set.prepare({"t.dict"}, false, &problem));
  std::unique_ptr<DictData> data = DictData::create(&set, "t", false, 9, 1, &problem);
  ASSERT_NE(data, nullptr);
  std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> placed;
  {
    // The assembler lives in a block of its own, so it is gone, with the scratch descriptor it
    // owns, before the article file is finished and the set committed.
    ArticleAssembler articles(data.get(), &glossary, ArticleStyle{"[", "|", "]"},
                              set.scratch(&problem), "scratch",
                              [&](std::uint32_t key, std::uint64_t offset, std::uint64_t size) {
                                // A key reported twice would mean that its entries were split over
                                // two articles.
                                EXPECT_FALSE(placed.count(std::string(glossary.keys().key(key))));
                                placed[std::string(glossary.keys().key(key))] = {offset, size};
                              });
    std::string text;
    ASSERT_TRUE(glossary.for_each_entry([&](const Entry& entry) {
      // append_plain_entry() only appends, so the reused string is emptied for each entry.
      text.clear();
      append_plain_entry(entry, &text);
      articles.add(entry.key, text);
      return true;
    }));
    ASSERT_TRUE(articles.finish(&problem)) << problem;
  }
  ASSERT_TRUE(data->finish(&problem));
  ASSERT_TRUE(set.commit(&problem));
  const std::string dict = read_file(dir.file("t.dict"));
  // In file order, but A, whose entries are apart, behind all others.
  EXPECT_EQ(dict, "[#B\nb][#C (1)\nc1|#C (2)\nc2][#D\nd][#A (1)\na1|#A (2)\na2|#A (3)\na3]");
  // By the text above, B lies at offset 0 with 6 bytes, C at 6 with 21, D at 27 with 6 and A at 33
  // with 31.
  ASSERT_EQ(placed.size(), 4u);
  for (const auto& [key, place] : placed) {
    const std::string article = dict.substr(place.first, place.second);
    EXPECT_EQ(article.substr(0, 2 + key.size()), "[#" + key) << key;
    EXPECT_EQ(article.back(), ']') << key;
  }
}

}  // namespace
}  // namespace navu::exporter
