// SPDX-License-Identifier: MIT
#include "dictd/command_line.h"

#include <charconv>
#include <string_view>

#include "dictd/http_host.h"
#include "sjis/edit_distance.h"

namespace navu::dictd {
namespace {

// Turns the program's arguments into a ServerOptions, or into a message saying which one is wrong.
// parse_command_line walks the arguments once, handles the options without a value itself, and
// passes the others through valued_option, which names the option, to apply, which checks and
// stores its value. An unknown name goes to nearest_option for a suggestion. Settings are written
// as they are read, so after an error the ones before it are already in place.
constexpr int kDefaultPort = 2628;

// Reads a whole decimal number of at least `low`. std::from_chars skips no blanks and takes no
// "+", reports a number too large for int as an error, and stops at the first character that does
// not fit, so "5x" fails because the end is not reached. *value is left alone on failure.
bool parse_count(std::string_view text, int low, int* value) {
  int n = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || n < low) {
    return false;
  }
  *value = n;
  return true;
}

// The options that take a value, given as "--name VALUE" or "--name=VALUE".
enum class Valued {
  kNone, kListen, kHttp, kHttpHost, kAllow, kList, kMaxConnections, kMaxPerAddress,
  kIdleTimeout, kFirstRequestTimeout, kWriteTimeout, kReadTimeout, kEncoding
};

// The match is exact and case-sensitive. Options that take no value are not listed, so "--stdio=1"
// ends up as kNone and is reported as unknown.
Valued valued_option(std::string_view name) {
  if (name == "--listen") return Valued::kListen;
  if (name == "--http") return Valued::kHttp;
  if (name == "--http-host") return Valued::kHttpHost;
  if (name == "--allow") return Valued::kAllow;
  if (name == "--list") return Valued::kList;
  if (name == "--max-connections") return Valued::kMaxConnections;
  if (name == "--max-per-address") return Valued::kMaxPerAddress;
  if (name == "--idle-timeout") return Valued::kIdleTimeout;
  if (name == "--first-request-timeout") return Valued::kFirstRequestTimeout;
  if (name == "--write-timeout") return Valued::kWriteTimeout;
  if (name == "--read-timeout") return Valued::kReadTimeout;
  if (name == "--encoding") return Valued::kEncoding;
  return Valued::kNone;
}

// Checks one value and stores it. Repeatable options append to their list, while for the others
// the last one given wins. Each refused value leaves its reason in *error, with the option's name
// in front.
bool apply(Valued option, std::string_view name, std::string_view value, ServerOptions* options,
           std::string* error) {
  // Returning false lets a case write `parse_count(...) || bad(...)`: the message is made only
  // when the count was refused, and the result is then false.
  auto bad = [&](const char* what) {
    *error = std::string(name) + ": " + what + ": \"" + std::string(value) + "\"";
    return false;
  };
  switch (option) {
    case Valued::kListen:
    case Valued::kHttp: {
      // Both options take the same forms of address and differ only in the list they fill.
      std::vector<Endpoint>& endpoints = option == Valued::kHttp ? options->http : options->listen;
      Endpoint endpoint;
      // Numeric addresses are tried first, so they need no lookup and keep from_name false.
      if (parse_endpoint(value, &endpoint)) {
        endpoints.push_back(endpoint);
        return true;
      }
      // A host name and a port: every address the name has. An IPv6
      // address without brackets, or a name no host may have, is no name.
      const std::size_t colon = value.rfind(':');
      // The cut is at the last colon. Without one the host is empty, so "localhost" alone is
      // refused for its missing port.
      const std::string_view host = value.substr(0, colon == std::string_view::npos ? 0 : colon);
      // This comes before the lookup so that malformed text gets the message about the format and
      // the resolver is not asked. "::1:80" is cut to "::1", whose colons show it to be an address
      // without brackets.
      if (host.find(':') != std::string_view::npos || !valid_host_name(host)) {
        return bad("not ADDR:PORT or NAME:PORT (IPv6 in brackets)");
      }
      std::string why;
      // A failed lookup reports the resolver's own reason, since the text had the right form.
      if (!resolve_endpoint(value, &endpoints, &why)) {
        *error = std::string(name) + ": " + why;
        return false;
      }
      return true;
    }
    case Valued::kHttpHost:
      if (!valid_host_name(value)) return bad("not a host name of letters, digits, \"-\" and \".\"");
      // Names are stored in one normal form, so "Dict.Example." is kept as "dict.example".
      options->http_hosts.push_back(normal_host_name(value));
      return true;
    case Valued::kAllow: {
      AddressRange range;
      if (!parse_range(value, &range)) return bad("not an address range such as 10.0.0.0/8");
      options->allow.push_back(range);
      return true;
    }
    case Valued::kList:
      // The flag tells an empty file name, as in "--list=", from the option not being given.
      options->has_list_file = true;
      options->list_file = value;
      return true;
    case Valued::kMaxConnections:
      return parse_count(value, 1, &options->max_connections) || bad("not a number from 1 up");
    case Valued::kMaxPerAddress:
      return parse_count(value, 1, &options->max_per_address) || bad("not a number from 1 up");
    case Valued::kIdleTimeout:
      return parse_count(value, 1, &options->idle_timeout_seconds) ||
             bad("not a number of seconds from 1 up");
    case Valued::kFirstRequestTimeout:
      return parse_count(value, 1, &options->first_request_seconds) ||
             bad("not a number of seconds from 1 up");
    case Valued::kWriteTimeout:
      return parse_count(value, 1, &options->write_timeout_seconds) ||
             bad("not a number of seconds from 1 up");
    case Valued::kReadTimeout:
      return parse_count(value, 1, &options->read_timeout_seconds) ||
             bad("not a number of seconds from 1 up");
    case Valued::kEncoding: {
      // ENCODING, or DATABASE=ENCODING.
      const std::size_t equals = value.rfind('=');
      // The split is at the last "=", so a database name may itself contain one: "a=b=euc-jp"
      // means database "a=b".
      const std::string_view database =
          equals == std::string_view::npos ? std::string_view() : value.substr(0, equals);
      const std::optional<TextEncoding> encoding =
          parse_encoding_name(equals == std::string_view::npos ? value : value.substr(equals + 1));
      // "=utf-8" has an empty database name. It is refused here, as the test for an empty name
      // below would otherwise apply the encoding to every dictionary.
      if (!encoding.has_value() || (equals != std::string_view::npos && database.empty())) {
        // The joined string is a temporary that lives until the end of this statement; bad() has
        // copied it into *error by then.
        return bad(("not ENCODING or DATABASE=ENCODING, the encoding one of " +
                    encoding_option_names())
                       .c_str());
      }
      // The general encoding is a single value, so a later one replaces it. Those for databases
      // are appended in the order given, and a name given twice appears twice.
      if (database.empty()) {
        options->encoding = encoding;
      } else {
        options->database_encodings.emplace_back(std::string(database), *encoding);
      }
      return true;
    }
    // parse_command_line turns kNone away before calling, so this case only completes the switch.
    case Valued::kNone:
      break;
  }
  return false;
}

// Every option, for the one a mistyped name was most likely meant to be.
constexpr const char* kOptionNames[] = {
    "--listen", "--http", "--http-host", "--stdio", "--allow", "--list", "--no-links",
    "--max-connections", "--max-per-address", "--idle-timeout", "--first-request-timeout",
    "--write-timeout", "--read-timeout", "--encoding", "--help", "--version"};

// The option within two edits of `name` (one for short names), the nearest
// and first listed; empty when there is none.
std::string nearest_option(std::string_view name) {
  std::vector<CharUnit> typed;
  fold_units(name, &typed);
  // The size is that of the whole typed name with its dashes. Two edits in a very short name would
  // make it resemble almost anything.
  const std::size_t limit = typed.size() <= 6 ? 1 : 2;
  std::string best;
  // Starting one past the limit means that only a distance within it can win. The strict
  // comparison below keeps the first of equals: for "--lisen", "--listen" is one edit away and
  // "--list" two, so "--listen" stays.
  std::size_t best_distance = limit + 1;
  std::vector<CharUnit> known;
  for (const char* option : kOptionNames) {
    fold_units(option, &known);
    const std::size_t distance = edit_distance(typed, known, limit);
    if (distance < best_distance) {
      best_distance = distance;
      best = option;
    }
  }
  return best;
}

}  // namespace

std::vector<AddressRange> loopback_ranges() {
  AddressRange v4, v6;
  parse_range("127.0.0.0/8", &v4);
  parse_range("::1/128", &v6);
  return {v4, v6};
}

// The IPv4 endpoint comes first, and the tests compare the order. The usage text spells the port
// out, so it must be changed along with kDefaultPort.
std::vector<Endpoint> default_endpoints() {
  Endpoint v4, v6;
  parse_endpoint("127.0.0.1:" + std::to_string(kDefaultPort), &v4);
  parse_endpoint("[::1]:" + std::to_string(kDefaultPort), &v6);
  return {v4, v6};
}

// The defaults are written out by hand here, so a change to one in ServerOptions needs the same
// change in this text. A hex escape runs on through any hex digits after it; the \" that follows
// \x92 is what ends it.
std::string usage_text() {
  return "usage: navu-dictd [--listen ADDR:PORT]... [--http ADDR:PORT]... [--http-host NAME]...\n"
         "                  [--stdio] [--allow CIDR]... [--list FILE] [--no-links]\n"
         "                  [--max-connections N] [--max-per-address N] [--idle-timeout SECONDS]\n"
         "                  [--first-request-timeout SECONDS] [--write-timeout SECONDS]\n"
         "                  [--read-timeout SECONDS] [--encoding [DATABASE=]ENCODING]...\n"
         "                  [DICTIONARY]...\n"
         "Serves basic-knowledge dictionaries (Shift_JIS) over the DICT protocol (RFC 2229),\n"
         "and on the web.\n"
         "\n"
         "  --listen ADDR:PORT     listen there (repeatable; IPv6 as [::1]:2628, a host name\n"
         "                         as localhost:2628; port 0 picks a free port); default\n"
         "                         127.0.0.1:2628 and [::1]:2628\n"
         "  --http ADDR:PORT       serve the web page and its JSON API there (repeatable)\n"
         "  --http-host NAME       a host name the web side answers for, besides localhost and\n"
         "                         its addresses (repeatable)\n"
         "  --stdio                serve one session on standard input and output\n"
         "  --allow CIDR           who may connect (repeatable); default loopback only\n"
         "  --list FILE            also serve the dictionaries FILE names, one per line, first\n"
         "  --no-links             leave the text behind \"\xE2\x86\x92\" as it is, without braces\n"
         "  --max-connections N    connections in all (default 32)\n"
         "  --max-per-address N    connections from one address (default 8)\n"
         "  --idle-timeout SECONDS close a session idle this long (default 120)\n"
         "  --first-request-timeout SECONDS\n"
         "                         close a connection whose first request is not whole after\n"
         "                         this long (default 5)\n"
         "  --write-timeout SECONDS close a session whose answer cannot go out this long\n"
         "                         (default 30)\n"
         "  --read-timeout SECONDS leave a dictionary out of an answer when reading it takes\n"
         "                         this long (default 10; six times that for text searches)\n"
         "  --encoding [DATABASE=]ENCODING\n"
         "                         read every dictionary (or DATABASE) as shift_jis, utf-8,\n"
         "                         euc-jp, iso-2022-jp, utf-16le or utf-16be (repeatable);\n"
         "                         otherwise its bytes tell, and a doubt is said at start-up\n"
         "  --help, --version\n"
         "\n"
         "A DICTIONARY without \"/\" is looked for, as given or with \".DIC\" in any letter\n"
         "case, in the current directory, each folder of NAVUPATH, $XDG_DATA_HOME/navu\n"
         "(~/.local/share/navu) and each $XDG_DATA_DIRS folder's navu (/usr/local/share/navu,\n"
         "/usr/share/navu); the list file's names beside it first. With no DICTIONARY and no\n"
         "--list, every *.DIC file on that path is served. A database is named after its\n"
         "file, without \".DIC\", in lower case.\n";
}

// Names and options may be mixed in any order. --help and --version return as soon as they are
// met, so nothing after them is checked, while an error before them still wins.
CommandLine parse_command_line(int argc, const char* const* argv, ServerOptions* options,
                               std::string* error) {
  bool only_names = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    // The test for an empty argument must come before argument[0] is read. A lone "-" counts as a
    // name, and so does everything after "--", which is how a dictionary whose name begins with a
    // dash can be given.
    if (only_names || argument.empty() || argument[0] != '-' || argument == "-") {
      options->dictionaries.emplace_back(argument);
      continue;
    }
    if (argument == "--") {
      only_names = true;
      continue;
    }
    if (argument == "--help") return CommandLine::kHelp;
    if (argument == "--version") return CommandLine::kVersion;
    if (argument == "--stdio") {
      options->stdio = true;
      continue;
    }
    if (argument == "--no-links") {
      options->links = false;
      continue;
    }
    std::string_view name = argument;
    std::string_view value;
    // Kept apart from the value itself, so that "--list=" passes an empty value on and does not
    // swallow the next argument.
    bool has_value = false;
    // The first "=" ends the name: "--encoding=wave=euc-jp" leaves "wave=euc-jp" as the value,
    // which apply splits again.
    if (std::size_t equals = argument.find('='); equals != std::string_view::npos) {
      name = argument.substr(0, equals);
      value = argument.substr(equals + 1);
      has_value = true;
    }
    Valued option = valued_option(name);
    // The name is checked before a value is looked for, so an unknown option in last place is
    // called unknown, not short of a value.
    if (option == Valued::kNone) {
      *error = "unknown option \"" + std::string(argument) + "\"";
      // Only the name is compared, though the message quotes the whole argument: the "=3" of
      // "--max-conections=3" would count as two more edits.
      const std::string near = nearest_option(name);
      if (!near.empty()) *error += "; did you mean " + near + "?";
      return CommandLine::kError;
    }
    if (!has_value) {
      if (i + 1 >= argc) {
        *error = std::string(name) + " needs a value";
        return CommandLine::kError;
      }
      // The next argument is taken whatever it looks like, so "--idle-timeout -3" is refused for
      // its value "-3". Moving i on keeps it from being read again as a name or an option.
      value = argv[++i];
    }
    if (!apply(option, name, value, options, error)) return CommandLine::kError;
  }
  // Having no dictionaries is no error here, as the usage text gives that case a meaning.
  return CommandLine::kServe;
}

}  // namespace navu::dictd
