// SPDX-License-Identifier: MIT
// Fuzz target: the web side's answers to arbitrary request methods and
// targets, with a library that answers every request with text made from
// its word. Every answer must have a known status, JSON that parses for
// the API and errors, and no text of the request unescaped in a page.
//
// Input layout: the method, a line feed, then the target.
#include <cstddef>
#include <cstdint>
#include <cctype>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "dictd/http_api.h"

namespace {

class EchoLibrary : public navu::dictd::Library {
 public:
  navu::dictd::Answer run(const navu::dictd::Request& request) override {
    navu::dictd::Answer answer;
    answer.descriptions = {"one", "<two>"};
    answer.indexes = {{true, 3}, {false, 0}};
    const std::string word = "<" + request.word + ">";
    for (std::size_t db : request.databases) {
      if (db >= 2) std::abort();
      // The second line refers to the word; the headword line to its tail.
      const std::size_t arrow = 3;  // "→" is three octets
      answer.definitions.push_back({db, word, {"#" + word, "\xE2\x86\x92" + word, word}, 0,
                                    {{1, word.size() + 1}, {arrow, arrow + word.size()}, {}}});
      answer.matches.push_back({db, word});
    }
    return answer;
  }
  navu::dictd::Databases databases() const override {
    return std::make_shared<navu::dictd::DatabaseList>(std::vector<navu::dictd::DatabaseFile>{
        {"one", "ONE.DIC", "One"}, {"two", "TWO.DIC", "Two <2>"}});
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::size_t line_feed = input.find('\n');
  if (line_feed == std::string::npos) return 0;
  navu::dictd::HttpSetup setup;
  setup.max_matches = 50;
  setup.max_definitions = 20;
  EchoLibrary library;
  const navu::dictd::HttpResponse response = navu::dictd::answer_http(
      setup, &library, input.substr(0, line_feed), input.substr(line_feed + 1));
  switch (response.status) {
    case 200: case 400: case 404: case 405: case 414: case 503:
      break;
    default:
      std::abort();
  }
  if (response.content_type.starts_with("application/json")) {
    if (!nlohmann::json::accept(response.body)) std::abort();
  } else if (response.content_type.starts_with("text/html")) {
    // The only elements are the page's own: what came from the request or
    // the library ("<" in every word) is escaped.
    // (The page's script, at its end, is left out of the look.)
    const std::string html = response.body.substr(0, response.body.rfind("<script>"));
    std::size_t at = 0;
    while ((at = html.find('<', at)) != std::string::npos) {
      const char next = at + 1 < html.size() ? html[at + 1] : '\0';
      if (!(std::isalpha(static_cast<unsigned char>(next)) || next == '/' || next == '!')) std::abort();
      ++at;
    }
  } else {
    std::abort();
  }
  return 0;
}
