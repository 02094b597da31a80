// SPDX-License-Identifier: MIT
#include "shared/dictionary_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace navu {
namespace {

// Checks how the folder list is built, how the not-found message reads, and how file names are
// split and joined. The environment is passed in as written values, so the settings of the machine
// running the tests do not shape the lists. Folder lists are compared whole, so order counts as
// well as presence. The tests share no state.
TEST(DictionaryPath, FoldersFromTheEnvironment) {
  struct Case {
    // Filled by position: NAVUPATH, XDG_DATA_HOME, XDG_DATA_DIRS, HOME.
    PathEnvironment environment;
    std::vector<std::string> folders;
  };
  // In the third case "/a:/b/::" gives just "/a" and "/b": a trailing slash is dropped, and the
  // empty parts between colons add no folder.
  const Case cases[] = {
      {{nullptr, nullptr, nullptr, "/home/u/"},
       {".", "/home/u/.local/share/navu", "/usr/local/share/navu", "/usr/share/navu"}},
      {{nullptr, nullptr, nullptr, nullptr}, {".", "/usr/local/share/navu", "/usr/share/navu"}},
      {{"/a:/b/::", "/x", "/d1/:relative:/d2", "/home/u"},
       {".", "/a", "/b", "/x/navu", "/d1/navu", "/d2/navu"}},
      // Empty or relative XDG values count as unset; a folder given twice
      // counts once.
      {{"/usr/share/navu", "", "", "/h"},
       {".", "/usr/share/navu", "/h/.local/share/navu", "/usr/local/share/navu"}},
      {{nullptr, "relative", nullptr, "/h"},
       {".", "/h/.local/share/navu", "/usr/local/share/navu", "/usr/share/navu"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dictionary_path(c.environment), c.folders);
  }
}

// Both locations are filled in by hand and differ only in their lists; the "/" in the name selects
// "tried" over "looked in".
TEST(DictionaryPath, WhatANameNotFoundSays) {
  Location folders;
  folders.looked_in = {".", "/usr/share/navu"};
  EXPECT_EQ(describe_not_found("nope", folders),
            "nope: no such dictionary (looked in ., /usr/share/navu)");
  Location files;
  files.looked_in = {"a/NOPE", "a/NOPE.DIC"};
  EXPECT_EQ(describe_not_found("a/NOPE", files),
            "a/NOPE: no such dictionary (tried a/NOPE, a/NOPE.DIC)");
}

TEST(DictionaryPath, FoldersGivenFirstOrAlone) {
  const PathEnvironment environment{"/n1:/n2", nullptr, nullptr, "/h"};
  // "/n1" comes from the front list and from NAVUPATH, and keeps its earlier place. "rel" stays,
  // unlike a relative XDG entry.
  EXPECT_EQ(dictionary_path(environment, {"/p1:/p2", "rel", "/n1"}, false),
            (std::vector<std::string>{".", "/p1", "/p2", "rel", "/n1", "/n2",
                                      "/h/.local/share/navu", "/usr/local/share/navu",
                                      "/usr/share/navu"}));
  EXPECT_EQ(dictionary_path(environment, {"/p1/"}, true),
            (std::vector<std::string>{"/p1", "/n1", "/n2"}));
  // With nothing in front and NAVUPATH unset, the path is empty; "." is not put back.
  EXPECT_EQ(dictionary_path(PathEnvironment{nullptr, nullptr, nullptr, "/h"}, {}, true),
            std::vector<std::string>{});
}

TEST(DictionaryPath, NamesAndFolders) {
  EXPECT_EQ(dictionary_name("/usr/share/navu/WAVE.DIC"), "wave");
  EXPECT_EQ(dictionary_name("Misc.dic"), "misc");
  EXPECT_EQ(dictionary_name(".DIC"), ".dic");  // nothing but the suffix: kept
  EXPECT_EQ(dictionary_name("dir.DIC/Plain"), "plain");
  EXPECT_EQ(folder_of("lists/a.lst"), "lists");
  // The root keeps its slash, so it differs from the "" of a bare name.
  EXPECT_EQ(folder_of("/a.lst"), "/");
  EXPECT_EQ(folder_of("a.lst"), "");
  EXPECT_EQ(file_in_folder(".", "WAVE.DIC"), "WAVE.DIC");
  EXPECT_EQ(file_in_folder("/", "WAVE.DIC"), "/WAVE.DIC");
  EXPECT_EQ(file_in_folder("a/b", "WAVE.DIC"), "a/b/WAVE.DIC");
}

}  // namespace
}  // namespace navu
