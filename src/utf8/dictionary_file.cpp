#include "utf8/dictionary_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "dict/format.h"
#include "utf8/utf8_output.h"

namespace navu {

OpenedDictionary open_dictionary_file(TextFile* file, const std::string& path) {
  OpenedDictionary opened;
  struct stat info;
  if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    opened.problem = DictionaryProblem::kDirectory;
    return opened;
  }
  errno = 0;
  if (!open_text_file(file, path.c_str())) {
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR) {
      opened.problem = DictionaryProblem::kNotFound;
    } else if (error == EACCES || error == EPERM) {
      opened.problem = DictionaryProblem::kPermission;
    } else if (error == EISDIR) {
      opened.problem = DictionaryProblem::kDirectory;
    } else {
      opened.problem = DictionaryProblem::kUnreadable;
      opened.error_number = error;
    }
    return opened;
  }
  opened.size = ::stat(path.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;

  // The preamble: its title, and the line that closes it.
  char buffer[kLineBufferSize];
  Piece piece;
  bool closed = false;
  while (read_piece(file, buffer, &piece)) {
    if (closes_preamble(std::string_view(piece.data, piece.size))) {
      closed = true;
      break;
    }
    std::string_view text = piece.text();
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (opened.title.empty()) opened.title = text;
  }
  if (!closed || !seek_text_file(file, 0)) {
    close_text_file(file);
    opened.problem = DictionaryProblem::kNotDictionary;
  }
  return opened;
}

std::string describe_problem(const OpenedDictionary& opened) {
  switch (opened.problem) {
    case DictionaryProblem::kNone:
      return "no problem";
    case DictionaryProblem::kNotFound:
      return "no such file";
    case DictionaryProblem::kDirectory:
      return "is a directory, not a dictionary";
    case DictionaryProblem::kPermission:
      return "permission denied";
    case DictionaryProblem::kNotDictionary:
      return "not a dictionary (no line beginning with \"-\" closes its preamble)";
    case DictionaryProblem::kEncoding:
      return "stored in an encoding that cannot be read (neither Shift_JIS nor UTF-8)";
    case DictionaryProblem::kUnreadable:
      return std::string("cannot be read: ") + std::strerror(opened.error_number);
  }
  return "cannot be read";
}

void append_dictionary_text(Converter* from_shift_jis, DictionaryEncoding encoding,
                            std::string_view text, std::string* out) {
  switch (encoding) {
    case DictionaryEncoding::kShiftJis:
      append_shift_jis_as_utf8(out, from_shift_jis, text);
      return;
  }
}

}  // namespace navu
