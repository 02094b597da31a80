// SPDX-License-Identifier: MIT
#include "dictd/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace navu::dictd {
namespace {

// Feeds whole command lines to the parser and checks the settings or the exact error text that
// results. This helper puts the program's name in front, because the parser skips argv[0], so each
// test lists only the arguments proper. The tests cover both ways of giving a value, host names,
// the defaults and refused input. The one with host names needs a system whose resolver knows
// localhost.
CommandLine parse(std::vector<const char*> args, ServerOptions* options, std::string* error) {
  args.insert(args.begin(), "navu-dictd");
  return parse_command_line(static_cast<int>(args.size()), args.data(), options, error);
}

TEST(DictdCommandLine, ReadsEveryOptionInBothForms) {
  ServerOptions options;
  std::string error;
  // One long line sets nearly everything, mixing "--name VALUE" with "--name=VALUE", so that a
  // value taken wrongly would shift what follows. The assertion stops the test on an error and
  // prints its text.
  ASSERT_EQ(parse({"--listen", "127.0.0.1:0", "--listen=[::1]:7", "--http", "127.0.0.1:8080",
                   "--http=[::1]:0", "--stdio", "--allow",
                   "10.0.0.0/8", "--allow=::1", "--list", "A.LST", "--no-links",
                   "--max-connections", "5", "--max-per-address=2", "--idle-timeout", "1",
                   "--write-timeout=3", "--read-timeout", "4", "--first-request-timeout=2",
                   "--http-host", "Dict.Example.", "--http-host=b", "--encoding", "SJIS",
                   "--encoding=wave=euc-jp", "--encoding", "misc=UTF-16LE", "WAVE", "--",
                   "--odd"},
                  &options, &error),
            CommandLine::kServe)
      << error;
  // The sizes are asserted, not just expected, because the lines after them index into the lists.
  ASSERT_EQ(options.listen.size(), 2u);
  EXPECT_EQ(endpoint_text(options.listen[1]), "[::1]:7");
  ASSERT_EQ(options.http.size(), 2u);
  EXPECT_EQ(endpoint_text(options.http[0]), "127.0.0.1:8080");
  EXPECT_EQ(endpoint_text(options.http[1]), "[::1]:0");
  EXPECT_TRUE(options.stdio);
  EXPECT_EQ(options.allow.size(), 2u);
  EXPECT_TRUE(options.has_list_file);
  EXPECT_EQ(options.list_file, "A.LST");
  EXPECT_FALSE(options.links);
  EXPECT_EQ(options.max_connections, 5);
  EXPECT_EQ(options.max_per_address, 2);
  EXPECT_EQ(options.idle_timeout_seconds, 1);
  EXPECT_EQ(options.write_timeout_seconds, 3);
  EXPECT_EQ(options.read_timeout_seconds, 4);
  EXPECT_EQ(options.first_request_seconds, 2);
  // The capitals and the final dot of "Dict.Example." are gone, which shows that names are stored
  // in normal form.
  EXPECT_EQ(options.http_hosts, (std::vector<std::string>{"dict.example", "b"}));
  // "SJIS" is accepted as another name for shift_jis. It has no database in front, so it sets the
  // general encoding and leaves the list below with two entries.
  EXPECT_EQ(options.encoding, TextEncoding::kShiftJis);
  EXPECT_EQ(options.database_encodings,
            (std::vector<std::pair<std::string, TextEncoding>>{{"wave", TextEncoding::kEucJp},
                                                               {"misc", TextEncoding::kUtf16Le}}));
  // "--odd" would be an unknown option anywhere before the "--".
  EXPECT_EQ(options.dictionaries, (std::vector<std::string>{"WAVE", "--odd"}));
}

// A host name is looked up: localhost has 127.0.0.1 (from /etc/hosts),
// and maybe ::1 too.
TEST(DictdCommandLine, AHostNameListensOnEachOfItsAddresses) {
  // Port 0 is kept as 0 for the http list: the parser opens no socket, so no real port has been
  // picked yet.
  ServerOptions options;
  std::string error;
  ASSERT_EQ(parse({"--listen", "localhost:2628", "--http=localhost:0", "WAVE"}, &options, &error),
            CommandLine::kServe)
      << error;
  std::vector<std::string> listen, http;
  // from_name must be set on each address found, as it marks the ones that may fail to listen
  // while the others go on.
  for (const Endpoint& e : options.listen) {
    listen.push_back(endpoint_text(e));
    EXPECT_TRUE(e.from_name);
  }
  for (const Endpoint& e : options.http) http.push_back(endpoint_text(e));
  // Only the IPv4 address is required, since a system may give localhost no IPv6 one. The loop
  // further down allows "[::1]" but nothing else.
  EXPECT_NE(std::find(listen.begin(), listen.end(), "127.0.0.1:2628"), listen.end());
  EXPECT_NE(std::find(http.begin(), http.end(), "127.0.0.1:0"), http.end());
  for (const std::string& text : listen) {
    EXPECT_TRUE(text == "127.0.0.1:2628" || text == "[::1]:2628") << text;
  }
  // The counterpart: an address written in numbers was asked for as such and is not marked as
  // coming from a name.
  ServerOptions numeric;
  ASSERT_EQ(parse({"--listen", "127.0.0.1:1", "WAVE"}, &numeric, &error), CommandLine::kServe);
  EXPECT_FALSE(numeric.listen[0].from_name);
}

TEST(DictdCommandLine, DefaultsAndTheHelpAndVersionOptions) {
  ServerOptions options;
  std::string error;
  ASSERT_EQ(parse({"WAVE"}, &options, &error), CommandLine::kServe);
  // The list stays empty when --listen is not given; the parser does not fill in
  // default_endpoints() itself.
  EXPECT_TRUE(options.listen.empty());
  EXPECT_TRUE(options.links);
  EXPECT_EQ(options.max_connections, 32);
  EXPECT_EQ(options.max_per_address, 8);
  EXPECT_EQ(options.idle_timeout_seconds, 120);
  EXPECT_EQ(options.write_timeout_seconds, 30);
  EXPECT_EQ(options.read_timeout_seconds, 10);
  EXPECT_EQ(options.first_request_seconds, 5);
  EXPECT_TRUE(options.http_hosts.empty());
  std::vector<std::string> defaults;
  for (const Endpoint& e : default_endpoints()) defaults.push_back(endpoint_text(e));
  // The comparison covers the order too, IPv4 before IPv6.
  EXPECT_EQ(defaults, (std::vector<std::string>{"127.0.0.1:2628", "[::1]:2628"}));
  // No dictionary named: every one on the dictionary path is served.
  ServerOptions none;
  EXPECT_EQ(parse({"--stdio"}, &none, &error), CommandLine::kServe);
  EXPECT_TRUE(none.dictionaries.empty());
  // "--bogus" is not reached, because --help returns first. In the next line --version is still
  // seen after a dictionary name, as names do not end the options. Both reuse `options`, since
  // only the return value matters.
  EXPECT_EQ(parse({"--help", "--bogus"}, &options, &error), CommandLine::kHelp);
  EXPECT_EQ(parse({"WAVE", "--version"}, &options, &error), CommandLine::kVersion);
}

// Compares whole messages, so a change to the wording in apply or parse_command_line has to be
// made here as well.
TEST(DictdCommandLine, RefusesBadOptions) {
  struct Case {
    std::vector<const char*> args;
    const char* message;
  };
  // "--frob" is too far from every option to get a suggestion, while "--lisen" is one edit from
  // "--listen". "WAVE", "--listen" ends where a value should follow. The zeros check the lower
  // bound of 1, and "--idle-timeout", "-3" shows that a value with a dash is still taken as a
  // value.
  const Case cases[] = {
      {{"--frob", "WAVE"}, "unknown option \"--frob\""},
      {{"--lisen", "127.0.0.1:0"}, "unknown option \"--lisen\"; did you mean --listen?"},
      {{"--max-conections=3"}, "unknown option \"--max-conections=3\"; did you mean --max-connections?"},
      {{"WAVE", "--listen"}, "--listen needs a value"},
      {{"--listen", "local_host:2628", "WAVE"},
       "--listen: not ADDR:PORT or NAME:PORT (IPv6 in brackets): \"local_host:2628\""},
      {{"--http", "::1:80", "WAVE"}, "--http: not ADDR:PORT or NAME:PORT (IPv6 in brackets): \"::1:80\""},
      {{"--listen", "localhost", "WAVE"},
       "--listen: not ADDR:PORT or NAME:PORT (IPv6 in brackets): \"localhost\""},
      {{"--allow", "10.0.0.0/40", "WAVE"}, "--allow: not an address range such as 10.0.0.0/8: \"10.0.0.0/40\""},
      {{"--max-connections", "0", "WAVE"}, "--max-connections: not a number from 1 up: \"0\""},
      {{"--max-per-address=x", "WAVE"}, "--max-per-address: not a number from 1 up: \"x\""},
      {{"--idle-timeout", "-3", "WAVE"}, "--idle-timeout: not a number of seconds from 1 up: \"-3\""},
      {{"--read-timeout=0", "WAVE"}, "--read-timeout: not a number of seconds from 1 up: \"0\""},
      {{"--first-request-timeout=0", "WAVE"},
       "--first-request-timeout: not a number of seconds from 1 up: \"0\""},
      {{"--http-host", "evil/x", "WAVE"},
       "--http-host: not a host name of letters, digits, \"-\" and \".\": \"evil/x\""},
      {{"--encoding=latin1", "WAVE"},
       "--encoding: not ENCODING or DATABASE=ENCODING, the encoding one of shift_jis, utf-8, "
       "euc-jp, iso-2022-jp, utf-16le, utf-16be: \"latin1\""},
      {{"--encoding", "=utf-8", "WAVE"},
       "--encoding: not ENCODING or DATABASE=ENCODING, the encoding one of shift_jis, utf-8, "
       "euc-jp, iso-2022-jp, utf-16le, utf-16be: \"=utf-8\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Fresh for each case, so that no setting or message is left over from the one before.
    ServerOptions options;
    std::string error;
    EXPECT_EQ(parse(c.args, &options, &error), CommandLine::kError);
    EXPECT_EQ(error, c.message);
  }
}

}  // namespace
}  // namespace navu::dictd
