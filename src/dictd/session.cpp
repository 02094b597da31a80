// SPDX-License-Identifier: MIT
#include "dictd/session.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "dictd/entry_text.h"
#include "dictd/framing.h"
#include "dictd/log.h"
#include "dictd/tokenizer.h"
#include "platform/version.h"
#include "utf8/search_word.h"

namespace navu::dictd {
namespace {

// Runs the DICT dialogue of one client session without touching a socket: received octets collect
// in input_, and replies are appended to a string the caller sends. step() cuts the input into
// lines and answers at once whatever needs no look-up. For the rest it fills request_, sets
// pending_ and returns kRequest; the caller later brings the result to complete(), which writes
// the reply. Another step() before that would overwrite request_, which complete() still reads.
// The database list is kept in request_ as well, so the indexes in an answer refer to the list the
// command was checked against.
constexpr std::string_view kServerName = "navu-dictd";

void syntax_error(std::string* out) { append_status(out, 501, "syntax error, illegal parameters"); }
void no_match(std::string* out) { append_status(out, 552, "no match"); }

// Gives the table entry for a strategy name, or nullptr when there is none. Only the client's
// spelling is lowered, so the names in kStrategies have to be lower case to be found.
const StrategyInfo* find_strategy(const std::string& name) {
  if (name == ".") {
    for (const StrategyInfo& info : kStrategies) {
      if (info.strategy == kDefaultStrategy) return &info;
    }
  }
  const std::string lower = lower_ascii(name);
  for (const StrategyInfo& info : kStrategies) {
    if (lower == info.name) return &info;
  }
  return nullptr;
}

// Built on the first call and shared by all sessions afterwards. The text is kept by hand, so a
// command added to answer_line() needs its line here too.
const std::vector<std::string>& help_lines() {
  static const std::vector<std::string> lines = {
      "DEFINE database word         -- look up word in database",
      "MATCH database strategy word -- list the words that match, by strategy",
      "DEFINE ! word                -- look up word in the first database that has it",
      "DEFINE * word                -- look up word in every database",
      "SHOW DB                      -- list the databases",
      "SHOW STRAT                   -- list the strategies",
      "SHOW INFO database           -- tell where a database comes from",
      "SHOW SERVER                  -- tell about this server",
      "OPTION MIME                  -- begin every text with a MIME header",
      "CLIENT info                  -- say which client this is",
      "STATUS                       -- tell how the session is going",
      "HELP                         -- show this text",
      "QUIT                         -- end the session",
      "A strategy \".\" is the default strategy, fuzzy.",
  };
  return lines;
}

// The 151 line that opens a definition, "151 "WORD" DATABASE "TITLE"", is
// never split: when the word and the title do not both fit in one line,
// the title keeps at least half the room and the word what is left, each
// cut short.
std::string definition_status(std::string_view word, std::string_view database,
                              std::string_view title) {
  // Only its length is used: append_status() is given the code 151 separately, so the returned
  // text starts at the word.
  const std::string head = "151 ";
  // The last 2 are the spaces around the database name. The arithmetic is unsigned, so it relies
  // on names much shorter than a line.
  const std::size_t room = kLongestTextLine - 2 - head.size() - database.size() - 2;
  std::string quoted_word = quoted(word);
  std::string quoted_title = quoted(title);
  if (quoted_word.size() + quoted_title.size() > room) {
    // With a room of 100, a quoted word of 80 and a title of 60, the word leaves 20, half the room
    // is 50, and the title gets 50. With a word of 30 and a title of 90 the title gets 70 and the
    // word stays whole. A title of 20 takes just 20, leaving a long word 80.
    const std::size_t for_word = quoted_word.size() < room ? room - quoted_word.size() : 0;
    const std::size_t title_room =
        std::min(quoted_title.size(), std::max(room / 2, for_word));
    quoted_title = quoted_within(title, title_room);
    // Measured from the title as it was really cut, so room the title did not use goes to the
    // word.
    quoted_word = quoted_within(word, room - quoted_title.size());
  }
  return quoted_word + " " + std::string(database) + " " + quoted_title;
}

}  // namespace

// One converter serves every search word of the session; convert_word() uses it again and again.
Session::Session(SessionSetup setup) : setup_(std::move(setup)) {
  if (!open_converter(&to_shift_jis_, Encoding::kShiftJis, Encoding::kUtf8)) {
    // The session is refused (usable()); the log tells why.
    log_message(std::string("cannot convert from UTF-8 to Shift_JIS for a session: ") +
                std::strerror(errno));
  }
}

Session::~Session() { close_converter(&to_shift_jis_); }

// Nothing else sends this banner, so the caller has to ask for it before the first step() for it
// to come ahead of the replies.
void Session::greet(std::string* out) {
  append_status(out, 220,
                setup_.host + " " + std::string(kServerName) + " " + kVersion + " <mime> " +
                    setup_.message_id);
}

// Only stores the octets, so a command may arrive in any number of pieces; lines are cut and their
// length checked in step().
void Session::receive(std::string_view bytes) { input_.append(bytes); }

// Tells whether step() has something to work on. A full buffer without a line feed counts, because
// step() answers it with 500, but not while discarding, when only the line feed that ends the
// overlong line matters.
bool Session::has_command() const {
  if (discarding_) return input_.find('\n') != std::string::npos;
  return input_.find('\n') != std::string::npos || input_.size() >= kLongestCommandLine;
}

// One call may answer several commands sent together. It stops at the first that needs a look-up
// and leaves the later ones in input_, so replies keep the order of the commands.
SessionStep Session::step(std::string* out) {
  while (!closed_) {
    std::size_t line_feed = input_.find('\n');
    // The overlong line already had its 500; its remainder is dropped without a second reply, and
    // emptying the buffer keeps it from growing meanwhile.
    if (discarding_) {
      if (line_feed == std::string::npos) {
        input_.clear();
        return SessionStep::kNeedInput;
      }
      input_.erase(0, line_feed + 1);
      discarding_ = false;
      continue;
    }
    // Too long once more octets than allowed arrived without a line feed,
    // or the line feed lies beyond the limit.
    const std::size_t line_size = line_feed == std::string::npos ? input_.size() : line_feed + 1;
    // The line feed counts towards the limit. Were the limit 10, nine octets and a line feed would
    // pass, while ten octets without one are refused at once, since the line feed to come would
    // make eleven.
    if (line_size > kLongestCommandLine ||
        (line_feed == std::string::npos && input_.size() >= kLongestCommandLine)) {
      append_status(out, 500, "line too long");
      // Such a line never reaches answer_line(), so it is counted here for STATUS.
      ++commands_;
      if (line_feed == std::string::npos) {
        input_.clear();
        // Without this the rest of the line, arriving later, would be read as a new command.
        discarding_ = true;
      } else {
        input_.erase(0, line_feed + 1);
      }
      continue;
    }
    if (line_feed == std::string::npos) return SessionStep::kNeedInput;
    std::string line = input_.substr(0, line_feed);
    input_.erase(0, line_feed + 1);
    // Lines may end in CR LF or in a bare line feed.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (answer_line(line, out)) {
      pending_ = true;
      return SessionStep::kRequest;
    }
  }
  return SessionStep::kClosed;
}

// Returns true only when request_ is ready for a look-up and no reply has been written yet. On
// false the command is finished, with its reply in out, except that an empty line gets none.
bool Session::answer_line(std::string_view line, std::string* out) {
  if (first_atom(line).empty()) return false;  // an empty line is no command
  ++commands_;
  const std::string command = lower_ascii(first_atom(line));
  // Handled before tokenize(), so the client's free text is accepted even where tokenize() would
  // refuse it.
  if (command == "client") {
    append_status(out, 250, "ok");
    return false;
  }
  std::vector<std::string> words;
  // Comes before the command name is checked, so an unknown command on a line that cannot be split
  // gets 501, not 500.
  if (!tokenize(line, &words)) {
    syntax_error(out);
    return false;
  }
  if (command == "define") return answer_define(words, out);
  if (command == "match") return answer_match(words, out);
  if (command == "show") return answer_show(words, out);
  if (command == "option") {
    // The command itself is words[0], so the counts here and in the answer_ methods are one more
    // than the number of parameters.
    if (words.size() != 2) {
      syntax_error(out);
    } else if (lower_ascii(words[1]) == "mime") {
      // Stays on for the rest of the session; every later append_text() call is given it.
      mime_ = true;
      append_status(out, 250, "ok - using MIME headers");
    } else {
      append_status(out, 503, "command parameter not implemented");
    }
    return false;
  }
  if (command == "status") {
    // The count includes this command: STATUS as the first command reports 1.
    append_status(out, 210, "status: " + std::to_string(commands_) + " commands in this session");
    return false;
  }
  if (command == "help") {
    append_status(out, 113, "help text follows");
    append_text(out, help_lines(), mime_);
    append_status(out, 250, "ok");
    return false;
  }
  if (command == "quit") {
    append_status(out, 221, "bye");
    // Ends the loop in step(), so commands sent after QUIT are not answered.
    closed_ = true;
    return false;
  }
  if (command == "auth" || command == "saslauth" || command == "saslresp") {
    append_status(out, 502, "command not implemented");
    return false;
  }
  append_status(out, 500, "unknown command");
  return false;
}

// Stands in an empty list when there is none, so callers can loop without a null check. The
// reference is only good until request_ or its list is replaced.
const std::vector<DatabaseFile>& Session::listed() const {
  static const std::vector<DatabaseFile> none;
  return request_.list != nullptr ? request_.list->databases : none;
}

// Asks for the list anew for each command, so a changed list shows from the next command on, while
// the one being answered keeps its own. A missing source, a null list and an empty one all end in
// 554.
bool Session::list_databases(std::string* out) {
  request_.list = setup_.databases ? setup_.databases() : nullptr;
  if (listed().empty()) {
    append_status(out, 554, "no databases present");
    return false;
  }
  return true;
}

// Turns a database name into indexes into listed(). The old selection is cleared first because
// DEFINE and MATCH reuse request_ without resetting it. Only the client's name is lowered, so the
// listed names have to be lower case.
bool Session::select_databases(const std::string& name, std::string* out) {
  request_.databases.clear();
  request_.first_with_match = name == "!";
  if (!list_databases(out)) return false;
  const std::vector<DatabaseFile>& databases = listed();
  // Both select every database in list order; only first_with_match tells them apart.
  if (name == "*" || name == "!") {
    for (std::size_t i = 0; i < databases.size(); ++i) request_.databases.push_back(i);
    return true;
  }
  const std::string lower = lower_ascii(name);
  for (std::size_t i = 0; i < databases.size(); ++i) {
    if (databases[i].name == lower) {
      request_.databases.push_back(i);
      return true;
    }
  }
  append_status(out, 550, "invalid database, use SHOW DB for list");
  return false;
}

// Leaves the Shift_JIS form in request_.word. Every failing status writes its own reply, so
// callers simply pass the result on.
bool Session::convert_word(const std::string& word, std::string* out) {
  // No key holds a NUL, and the comparisons could not tell one apart from
  // the end of the word: such a word is refused on every strategy alike.
  if (word.find('\0') != std::string::npos) {
    syntax_error(out);
    return false;
  }
  WordConversion conversion =
      convert_search_word(&to_shift_jis_, word, &request_.word, Unrepresentable::kKeep);
  switch (conversion.status) {
    case WordStatus::kConverted:
      return true;
    case WordStatus::kInvalidUtf8:
      syntax_error(out);
      return false;
    case WordStatus::kNotRepresentable:
      // No entry can hold a character the dictionaries cannot spell.
      no_match(out);
      return false;
  }
  return false;
}

// Strategy and limit are set each time, since request_ may still hold those of an earlier MATCH.
// The database is checked before the word, and a failure there skips the conversion, so a command
// with both wrong gets one reply.
bool Session::answer_define(const std::vector<std::string>& words, std::string* out) {
  if (words.size() != 3) {
    syntax_error(out);
    return false;
  }
  request_.kind = Request::Kind::kDefine;
  request_.strategy = Strategy::kExact;
  request_.limit = setup_.max_definitions;
  return select_databases(words[1], out) && convert_word(words[2], out);
}

bool Session::answer_match(const std::vector<std::string>& words, std::string* out) {
  if (words.size() != 4) {
    syntax_error(out);
    return false;
  }
  request_.kind = Request::Kind::kMatch;
  request_.limit = setup_.max_matches;
  // Database, strategy and word are checked in that order, and the first that fails gives the only
  // reply.
  if (!select_databases(words[1], out)) return false;
  const StrategyInfo* strategy = find_strategy(words[2]);
  if (strategy == nullptr) {
    append_status(out, 551, "invalid strategy, use SHOW STRAT for a list");
    return false;
  }
  request_.strategy = strategy->strategy;
  return convert_word(words[3], out);
}

// Unlike DEFINE and MATCH, the forms that need a look-up start from a fresh Request, so no word,
// limit or first_with_match lingers from an earlier command. A bare SHOW leaves what empty and
// falls through to 501.
bool Session::answer_show(const std::vector<std::string>& words, std::string* out) {
  const std::string what = words.size() >= 2 ? lower_ascii(words[1]) : "";
  if (words.size() == 2 && (what == "db" || what == "databases")) {
    request_ = Request();
    request_.kind = Request::Kind::kShowDatabases;
    if (!list_databases(out)) return false;
    for (std::size_t i = 0; i < listed().size(); ++i) request_.databases.push_back(i);
    return true;
  }
  if (words.size() == 2 && (what == "strat" || what == "strategies")) {
    append_status(out, 111, std::to_string(kStrategyCount) + " strategies present");
    std::vector<std::string> lines;
    for (const StrategyInfo& info : kStrategies) {
      lines.push_back(std::string(info.name) + " " + quoted(info.description));
    }
    append_text(out, lines, mime_);
    append_status(out, 250, "ok");
    return false;
  }
  if (words.size() == 3 && what == "info") {
    // select_databases() would accept these and select every database, but the reply to SHOW INFO
    // describes a single one.
    if (words[2] == "*" || words[2] == "!") {
      append_status(out, 550, "invalid database, use SHOW DB for list");
      return false;
    }
    request_ = Request();
    request_.kind = Request::Kind::kShowInfo;
    return select_databases(words[2], out);
  }
  if (words.size() == 2 && what == "server") {
    // The library adds a line on each database's index.
    request_ = Request();
    request_.kind = Request::Kind::kShowServer;
    // Does not go through list_databases(), because having no databases is no error here: the
    // reply then says 0 databases.
    request_.list = setup_.databases ? setup_.databases() : nullptr;
    for (std::size_t i = 0; i < listed().size(); ++i) request_.databases.push_back(i);
    return true;
  }
  syntax_error(out);
  return false;
}

// Definitions refer to their database by index into listed(), which is why request_ must be
// unchanged since the look-up was asked for.
void Session::write_definitions(const Answer& answer, std::string* out) {
  if (answer.definitions.empty()) {
    no_match(out);
    return;
  }
  append_status(out, 150, std::to_string(answer.definitions.size()) + " definitions retrieved");
  for (const Definition& definition : answer.definitions) {
    const std::size_t db = definition.database;
    // The descriptions may be fewer than the databases; one that is missing gives an empty title.
    append_status(out, 151,
                  definition_status(definition.word, listed()[db].name,
                                    db < answer.descriptions.size() ? answer.descriptions[db] : ""));
    // Lines go out as they are unless links are wanted and this definition has some. Otherwise
    // they are copied with braces, line i taking the links of line i, and the answer itself is not
    // changed.
    if (!setup_.links || definition.links.empty()) {
      append_text(out, definition.lines, mime_);
      continue;
    }
    std::vector<std::string> lines;
    lines.reserve(definition.lines.size());
    for (std::size_t i = 0; i < definition.lines.size(); ++i) {
      lines.push_back(with_link_braces(definition.lines[i], definition.link(i)));
    }
    append_text(out, lines, mime_);
  }
  append_status(out, 250, "ok");
}

// Each match is one line, never split: a key too long for that is left out
// of the answer and its count (DEFINE still finds it), with a note in the
// log for each database that had one.
void Session::write_matches(const Answer& answer, std::string* out) {
  std::vector<std::string> lines;
  lines.reserve(answer.matches.size());
  const std::vector<DatabaseFile>& databases = listed();
  std::vector<std::size_t> left_out(databases.size(), 0);
  std::vector<std::size_t> longest(databases.size(), 0);
  for (const MatchEntry& match : answer.matches) {
    std::string line = databases[match.database].name + " " + quoted(match.word);
    // Sorted out before anything is sent, so that the number in the 152 line equals the lines that
    // follow.
    if (fits_one_line(line)) {
      lines.push_back(std::move(line));
    } else {
      ++left_out[match.database];
      longest[match.database] = std::max(longest[match.database], match.word.size());
    }
  }
  // One log line for each database, however many of its keys were left out.
  for (std::size_t db = 0; db < left_out.size(); ++db) {
    if (left_out[db] == 0) continue;
    log_message(databases[db].name + ": " + std::to_string(left_out[db]) +
                (left_out[db] == 1 ? " key" : " keys") +
                " too long for a match line left out of a MATCH answer (the longest " +
                std::to_string(longest[db]) + " octets)");
  }
  // Tested after the long keys are gone: when every match was too long, the client gets 552.
  if (lines.empty()) {
    no_match(out);
    return;
  }
  append_status(out, 152, std::to_string(lines.size()) + " matches found");
  append_text(out, lines, mime_);
  append_status(out, 250, "ok");
}

// Does nothing unless a request is waiting, so a second answer to the same request writes nothing.
void Session::complete(const Answer& answer, std::string* out) {
  if (!pending_) return;
  pending_ = false;
  const bool searched =
      request_.kind == Request::Kind::kDefine || request_.kind == Request::Kind::kMatch;
  // Partial results still go out: if one of two databases could not be read and the other gave
  // three definitions, the client gets those three and no 420.
  if (searched && answer.definitions.empty() && answer.matches.empty() &&
      !answer.unavailable.empty()) {
    // Nothing found, but a database could not be read in time: no answer
    // can be given now.
    append_status(out, 420, "server temporarily unavailable");
    return;
  }
  switch (request_.kind) {
    case Request::Kind::kShowServer: {
      append_status(out, 114, "server information follows");
      std::vector<std::string> lines = {
          std::string(kServerName) + " " + kVersion + " on " + setup_.host,
          "Serves basic-knowledge dictionaries (Shift_JIS text) as UTF-8.",
          std::to_string(listed().size()) + " databases; at most " +
              std::to_string(setup_.max_definitions) + " definitions and " +
              std::to_string(setup_.max_matches) + " matches in one answer.",
      };
      lines.insert(lines.end(), answer.lines.begin(), answer.lines.end());
      append_text(out, lines, mime_);
      append_status(out, 250, "ok");
      break;
    }
    case Request::Kind::kDefine:
      write_definitions(answer, out);
      break;
    case Request::Kind::kMatch:
      write_matches(answer, out);
      break;
    case Request::Kind::kShowDatabases: {
      append_status(out, 110, std::to_string(listed().size()) + " databases present");
      std::vector<std::string> lines;
      for (std::size_t i = 0; i < listed().size(); ++i) {
        const std::string description = i < answer.descriptions.size() ? answer.descriptions[i] : "";
        // One line each: a title too long for it is cut short.
        const std::string& name = listed()[i].name;
        // In a DICT text a leading dot is sent doubled, which costs one more octet. A database
        // named ".ab" thus leaves two octets less for its title than one named "ab": one for the
        // longer name, one for the doubled dot.
        const std::size_t stuffed = !name.empty() && name[0] == '.' ? 1 : 0;
        const std::size_t room = kLongestTextLine - 2 - stuffed - name.size() - 1;
        lines.push_back(name + " " + quoted_within(description, room));
      }
      append_text(out, lines, mime_);
      append_status(out, 250, "ok");
      break;
    }
    case Request::Kind::kShowInfo:
      // Exactly one database is selected here: answer_show() refused "*" and "!", and a name that
      // is not listed never becomes a request.
      append_status(out, 112, "information for " + listed()[request_.databases[0]].name);
      append_text(out, answer.lines, mime_);
      append_status(out, 250, "ok");
      break;
  }
}

// A session that has already ended gets no 421, so a second call adds nothing. Afterwards step()
// returns kClosed and leaves any unread commands unanswered.
void Session::shut_down(std::string* out) {
  if (closed_) return;
  append_status(out, 421, "server shutting down at operator request");
  closed_ = true;
}

}  // namespace navu::dictd
