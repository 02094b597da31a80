// SPDX-License-Identifier: MIT
// Fuzz target: the DICT session on arbitrary client input, handed over in
// chunks of a fuzzed size, with a library that answers every request with
// text made from its word (so that whatever the word holds reaches the
// framing).
//
// Input layout: one byte giving the chunk size (0: all at once), then the
// bytes the client sends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dictd/framing.h"
#include "dictd/session.h"

namespace {

class EchoLibrary : public navu::dictd::Library {
 public:
  navu::dictd::Answer run(const navu::dictd::Request& request) override {
    if (request.databases.empty()) std::abort();
    navu::dictd::Answer answer;
    answer.descriptions = {"one", "\"two\""};
    std::string word = request.word;
    if (request.word.size() % 3 == 1) return answer;  // no match, now and then
    for (std::size_t db : request.databases) {
      answer.definitions.push_back({db, word, {word, "." + word, std::string(word.size() * 40, '.')}});
      answer.matches.push_back({db, word});
      if (request.first_with_match) break;
    }
    answer.lines = {word, ""};
    return answer;
  }
  navu::dictd::Databases databases() const override { return nullptr; }
};

// The databases served change between commands (as a reload makes them):
// two, then one, in turn.
navu::dictd::Databases served_now() {
  static const navu::dictd::Databases lists[2] = {
      std::make_shared<navu::dictd::DatabaseList>(std::vector<navu::dictd::DatabaseFile>{
          {"one", "ONE.DIC", "one"}, {"two", "TWO.DIC", "\"two\""}}),
      std::make_shared<navu::dictd::DatabaseList>(
          std::vector<navu::dictd::DatabaseFile>{{"three", "THREE.DIC", "three"}})};
  static unsigned turn = 0;
  return lists[turn++ % 2];
}

// Every line ends in CR LF; no line, status or text, is longer than 1024
// octets, its CR LF included.
void check_lines(const std::string& out, bool* in_text) {
  std::size_t at = 0;
  while (at < out.size()) {
    std::size_t end = out.find("\r\n", at);
    if (end == std::string::npos) std::abort();
    std::string_view line(out.data() + at, end - at);
    if (line.find('\n') != std::string_view::npos) std::abort();
    if (line.size() + 2 > navu::dictd::kLongestTextLine) std::abort();
    if (*in_text) {
      if (line == ".") *in_text = false;
    } else {
      if (line.size() < 4 || line[3] != ' ') std::abort();
      *in_text = line[0] == '1' && line != "150" && !line.starts_with("150 ");
    }
    at = end + 2;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t chunk = data[0] == 0 ? size : data[0];
  std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

  navu::dictd::SessionSetup setup;
  setup.databases = served_now;
  setup.max_definitions = 3;
  navu::dictd::Session session(setup);
  if (!session.usable()) return 0;
  EchoLibrary library;
  std::string out;
  session.greet(&out);
  bool in_text = false;
  while (!session.closed()) {
    const std::size_t take = std::min(chunk, input.size());
    session.receive(input.substr(0, take));
    input.remove_prefix(take);
    for (;;) {
      navu::dictd::SessionStep step = session.step(&out);
      if (step != navu::dictd::SessionStep::kRequest) break;
      session.complete(library.run(session.request()), &out);
    }
    check_lines(out, &in_text);
    out.clear();
    if (input.empty()) break;
  }
  if (in_text) std::abort();  // every text was closed
  if (!session.closed() && session.has_command()) std::abort();  // nothing left unanswered
  return 0;
}
