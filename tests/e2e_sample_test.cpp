// SPDX-License-Identifier: MIT
// End-to-end tests on the sample dictionary shipped in examples/: what a
// user sees for a few look-ups in it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_support.h"
#include "process.h"

namespace navu::testing {
namespace {

const std::string kCpu = "#" + padded("CPU", "シーピーユー") +
                         "\n"
                         "Central Processing Unit。中央処理装置。\n"
                         "プログラムの命令を読み取って実行する装置。\n"
                         "→プロセッサ\n";
const std::string kProcessor = "#" + padded("プロセッサ", "processor") +
                               "\n"
                               "命令を処理する装置の総称。\n"
                               "→CPU\n";
const std::string kKeys =
    "#キー (1)\nキーボードの一つ一つのボタン。\n"
    "#キー (2)\n鍵。錠を開け閉めする道具。\n"
    "#キー (3)\nデータを探すときの手がかりとなる値。\n→検索\n";
const std::string kKeyboard = "#" + padded("キーボード", "keyboard") +
                              "\n文字を打ち込むための入力装置。\n→キー (1)\n";

class SampleE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(dir_.file("WAVE.DIC"), read_file(std::string(NAVU_EXAMPLES_DIR) + "/WAVE.DIC"));
  }

  // Looks up in the sample as the default dictionary and checks the output,
  // given as UTF-8 groups, one per header line.
  void expect_lookup(const std::vector<std::string>& args,
                     const std::vector<std::string>& groups) {
    std::string out;
    for (const std::string& g : groups) out += header("WAVE.DIC") + dos(g);
    expect_outcome(run_navu(dir_.path(), args), out, "");
  }

  TempDir dir_;
};

TEST_F(SampleE2eTest, IsAnMsDosFile) {
  std::string bytes = read_file(dir_.file("WAVE.DIC"));
  ASSERT_GT(bytes.size(), 1000u);
  EXPECT_EQ(bytes.back(), '\x1A');
  std::size_t lf = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\n') continue;
    ++lf;
    EXPECT_TRUE(i > 0 && bytes[i - 1] == '\r') << "bare line feed at " << i;
  }
  EXPECT_EQ(bytes.find('\r'), bytes.find("\r\n"));
  EXPECT_GT(lf, 60u);
}

TEST_F(SampleE2eTest, Exact) {
  expect_lookup({"CPU"}, {kCpu});
  expect_lookup({"キー"}, {kKeys});
  expect_lookup({"傘"}, {"#" + padded("傘", "かさ") + "\n雨や日差しをよけるための道具。\n"});
}

TEST_F(SampleE2eTest, Prefix) { expect_lookup({"/A", "キー"}, {kKeys + kKeyboard}); }

TEST_F(SampleE2eTest, FullText) {
  expect_lookup({"/T", "メモリ"},
                {"#" + padded("RAM", "ラム") +
                 "\nRandom Access Memory。読み書きのできるメモリ。\n→メモリ\n"
                 "#" + padded("ROM", "ロム") + "\nRead Only Memory。読み出し専用のメモリ。\n→メモリ\n"
                 "#" + padded("メモリ", "memory") +
                 "\nデータやプログラムを記憶しておく装置。\n主記憶装置を指すことが多い。\n→記憶装置\n"
                 "#記憶装置\n情報を蓄えておく装置。メモリやディスクなど。\n"});
}

TEST_F(SampleE2eTest, References) {
  expect_lookup({"/J", "コンピュータ"},
                {"#コンピュータ\n計算機。プログラムに従ってデータを処理する機械。\n→CPU\n", kCpu,
                 kProcessor});
  expect_lookup({"/J", "キーボード"},
                {kKeyboard, kKeys,
                 "#" + padded("検索", "けんさく") +
                     "\nたくさんの情報の中から目当てのものを探し出すこと。\n"});
}

TEST_F(SampleE2eTest, Fuzzy) {
  const std::string both = kCpu + "#ＣＰＵ\n全角で書いた見出し。→CPU\n";
  expect_lookup({"/Z", "cpu"}, {both});
  // ＣＰＵ points to CPU, which is another word byte for byte: looked up
  // again, it finds the same two entries.
  expect_lookup({"/Z/J", "ＣＰＵ"}, {both, kProcessor, both});
  expect_lookup({"/Z", "カード"},
                {"#" + padded("カード", "card") +
                 "\n厚紙などでできた小さな札。\n計算機に差し込む拡張用の板も指す。\n"
                 "#ｶｰﾄﾞ\n半角で書いた見出し。→カード\n"});
}

}  // namespace
}  // namespace navu::testing
