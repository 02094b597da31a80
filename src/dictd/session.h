// SPDX-License-Identifier: MIT
// One DICT protocol session, without sockets: bytes in, bytes out. The
// caller hands in what the client sent (receive) and asks for the next
// step: the session answers every buffered command that needs no
// dictionary, and stops at one that does (kRequest: the caller has the
// library carry out request() and hands the answer back with complete()),
// at the end of the buffered input (kNeedInput), or after QUIT (kClosed).
// Input may hold many commands, or end inside one: nothing buffered is
// ever dropped, and commands sent before the banner are answered after it.
//
// A command line of more than kLongestCommandLine octets (its line end
// counted) is answered "500 line too long" at once and discarded up to its
// line feed; the session goes on with the next line.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dictd/request.h"
#include "utf8/converter.h"

namespace navu::dictd {

constexpr std::size_t kLongestCommandLine = 6144;

struct SessionSetup {
  std::string host = "localhost";        // named in the banner
  std::string message_id = "<0@localhost>";
  // The databases served now, asked for at every command that names them
  // (they may change between two commands of a session).
  std::function<Databases()> databases;
  std::size_t max_matches = 2000;        // most matches in one answer
  std::size_t max_definitions = 200;     // most definitions in one answer
  bool links = true;                     // the word behind "→" in braces
};

enum class SessionStep { kNeedInput, kRequest, kClosed };

class Session {
 public:
  explicit Session(SessionSetup setup);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // False when the system cannot convert UTF-8 to Shift_JIS: the session
  // cannot serve then.
  bool usable() const { return to_shift_jis_.handle != nullptr; }

  // The 220 banner.
  void greet(std::string* out);

  void receive(std::string_view bytes);

  // Answers commands into *out until one needs the library, the input runs
  // out, or the client quits. After kRequest, call complete() before the
  // next step.
  SessionStep step(std::string* out);

  const Request& request() const { return request_; }
  void complete(const Answer& answer, std::string* out);

  // True when a whole command line (or the start of an over-long one) is
  // buffered: step() has something to answer.
  bool has_command() const;

  // The server is going down: "421" and closed.
  void shut_down(std::string* out);

  bool closed() const { return closed_; }

 private:
  // Answers one command line; true when it became a request.
  bool answer_line(std::string_view line, std::string* out);
  bool answer_define(const std::vector<std::string>& words, std::string* out);
  bool answer_match(const std::vector<std::string>& words, std::string* out);
  bool answer_show(const std::vector<std::string>& words, std::string* out);
  // Fills request_.list with the databases served now, and
  // request_.databases from a database name, "*" or "!" in it; false (and
  // the answer written) when there is no such database.
  bool select_databases(const std::string& name, std::string* out);
  // request_.list with the databases served now; false (and 554 written)
  // when there are none.
  bool list_databases(std::string* out);
  // The databases of the request under way.
  const std::vector<DatabaseFile>& listed() const;
  // Converts the word into request_.word; false (and the answer written)
  // when it cannot be looked up.
  bool convert_word(const std::string& word, std::string* out);
  void write_definitions(const Answer& answer, std::string* out);
  void write_matches(const Answer& answer, std::string* out);

  SessionSetup setup_;
  Converter to_shift_jis_;
  std::string input_;
  bool discarding_ = false;  // inside an over-long line, up to its line feed
  bool mime_ = false;
  bool closed_ = false;
  bool pending_ = false;  // a request is out
  std::size_t commands_ = 0;
  Request request_;
};

}  // namespace navu::dictd
