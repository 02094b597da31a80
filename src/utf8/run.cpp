#include "utf8/run.h"

#include <unistd.h>

#include <string>
#include <vector>

#include "cli/driver.h"
#include "cli/messages.h"
#include "platform/version.h"
#include "utf8/converter.h"
#include "utf8/dictionary_file.h"
#include "utf8/search_word.h"
#include "utf8/utf8_output.h"

namespace navu {
namespace {

// navu-utf8's own messages are UTF-8 already and go out as they are.
void write_message(TextWriter* err, std::string_view message) {
  write_bytes(err, message);
  write_bytes(err, "\n");
  flush_writer(err);
}

}  // namespace

bool headings_in_bold(int fd, const char* no_color) {
  const bool colour_refused = no_color != nullptr && no_color[0] != '\0';
  return !colour_refused && ::isatty(fd) == 1;
}

int run_navu_utf8(int argc, const char* const* argv, const char* option_variable,
                  bool bold_headings, TextWriter* out, TextWriter* err) {
  // "--help" or "--version" alone; anywhere else they are a search word or a
  // dictionary name, as for navu.
  const bool help = argc == 2 && std::string_view(argv[1]) == "--help";
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    write_message(out, std::string(kUtf8ProgramName) + " " + kVersion);
    return 0;
  }
  Converter to_shift_jis;
  Converter from_shift_jis;
  if (!open_converter(&to_shift_jis, Encoding::kShiftJis, Encoding::kUtf8) ||
      !open_converter(&from_shift_jis, Encoding::kUtf8, Encoding::kShiftJis)) {
    close_converter(&to_shift_jis);
    write_message(err, std::string(kUtf8ProgramName) +
                           ": this system cannot convert between CP932 and UTF-8");
    return kExitBadWord;
  }
  if (help) {
    Utf8Output lines{&from_shift_jis, false};
    attach_utf8_output(out, &lines);
    print_usage(out);
    flush_writer(out);
    detach_utf8_output(out);
    close_converter(&to_shift_jis);
    close_converter(&from_shift_jis);
    return 0;
  }

  // The same arguments, with the search word in Shift_JIS.
  std::vector<const char*> arguments(argv, argv + argc + 1);
  std::string word;
  const int word_index = search_word_index(argc, argv);
  if (word_index < argc) {
    WordConversion conversion =
        convert_search_word(&to_shift_jis, argv[word_index], &word, Unrepresentable::kKeep);
    if (conversion.status != WordStatus::kConverted) {
      write_message(err, describe_word_problem(kUtf8ProgramName, argv[word_index], conversion));
      close_converter(&to_shift_jis);
      close_converter(&from_shift_jis);
      return kExitBadWord;
    }
    arguments[word_index] = word.c_str();
  }
  close_converter(&to_shift_jis);

  Utf8Output out_lines{&from_shift_jis, bold_headings};
  Utf8Output err_lines{&from_shift_jis, false};
  attach_utf8_output(out, &out_lines);
  attach_utf8_output(err, &err_lines);
  int status = run_navu(argc, arguments.data(), option_variable, out, err, kAllShortcuts,
                        open_dictionary_text);
  detach_utf8_output(out);
  detach_utf8_output(err);
  close_converter(&from_shift_jis);
  return status;
}

}  // namespace navu
