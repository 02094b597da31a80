// SPDX-License-Identifier: MIT
#include "utf8/prompt.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "utf8/completion.h"
#include "utf8/history_file.h"
#include "utf8/interrupt.h"
#include "utf8/line_editor.h"
#include "utf8/prompt_line.h"
#include "utf8/utf8.h"

// Builds with AddressSanitizer: libedit keeps the copies it makes of the
// name and help text of a function added to it (EL_ADDFN) past el_end,
// which is no leak of this program's.
#if defined(__SANITIZE_ADDRESS__)
#define NAVU_LEAKS_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NAVU_LEAKS_CHECKED 1
#endif
#endif
#ifdef NAVU_LEAKS_CHECKED
// A loop reads one edited line at a time through libedit, keeps it in the history, and lets
// read_prompt_line() say whether it is a word, options, a call for help or a mistake. libedit
// calls back into the functions here for the prompt text, for each character typed and for Tab,
// and they find their data through the Session stored as the editor's client data. The signal
// handlers do no more than set flags, which read_byte() and the loop look at. The mode in the
// Session is shared: option lines change it, and the prompt, completion and look-ups use it.
extern "C" const char* __lsan_default_suppressions() { return "leak:wcsdup\n"; }
#endif

namespace navu {
namespace {

// Set in the signal handler and taken back by read_byte(), which does the redrawing outside the
// handler.
std::atomic<bool> g_resized{false};
const LineEditor* g_editor = nullptr;  // set while the prompt runs

void on_resize(int) { g_resized.store(true); }

// What the callbacks need, kept on run_prompt()'s stack; it outlives the editor that points to it.
struct Session {
  const PromptCalls* calls;
  Utf8Options mode;
  std::string prompt;
  int in_fd;
  FILE* out;
};

Session* session_of(EditLine* editor) {
  void* data = nullptr;
  g_editor->el_get(editor, EL_CLIENTDATA, &data);
  return static_cast<Session*>(data);
}

char* prompt_text(EditLine* editor) { return session_of(editor)->prompt.data(); }

// One byte from the terminal: 1, 0 at its end, -1 on Ctrl-C or an error.
// A resize redraws the line and reading goes on.
int read_byte(EditLine* editor, int fd, unsigned char* byte) {
  for (;;) {
    // Checked before every read, so that a Ctrl-C that interrupted the last one ends the line
    // instead of reading on.
    if (g_interrupted.load()) {
      errno = EINTR;
      return -1;
    }
    const ssize_t got = ::read(fd, byte, 1);
    if (got >= 0) return static_cast<int>(got);
    if (errno != EINTR) return -1;
    // exchange() clears the flag as it reads it, so one resize is drawn once; any other signal
    // just leads to another read.
    if (g_resized.exchange(false)) {
      g_editor->el_resize(editor);
      g_editor->el_set(editor, EL_REFRESH);
    }
  }
}

// One character, read here rather than by libedit so that Ctrl-C ends the
// line being typed (-1) while a resize does not. Bytes that are not UTF-8
// stand for U+FFFD.
int read_character(EditLine* editor, wchar_t* character) {
  const int fd = session_of(editor)->in_fd;
  unsigned char bytes[4];
  int got = read_byte(editor, fd, &bytes[0]);
  if (got != 1) return got;
  // The lead byte tells how many bytes to read: 0xE3 means three. A byte from 0x80 to 0xBF cannot
  // begin a character and gets 0.
  const std::size_t length = bytes[0] < 0x80   ? 1
                             : bytes[0] >= 0xF0 ? 4
                             : bytes[0] >= 0xE0 ? 3
                             : bytes[0] >= 0xC0 ? 2
                                                : 0;
  *character = 0xFFFD;
  if (length == 0) return 1;
  for (std::size_t i = 1; i < length; ++i) {
    got = read_byte(editor, fd, &bytes[i]);
    if (got != 1) return got;
    if ((bytes[i] & 0xC0) != 0x80) return 1;
  }
  std::size_t size = 0;
  const std::int32_t code_point =
      decode_utf8(std::string_view(reinterpret_cast<const char*>(bytes), length), &size);
  if (code_point != kInvalidUtf8) *character = static_cast<wchar_t>(code_point);
  return 1;
}

unsigned char complete_headword(EditLine* editor, int) {
  Session* session = session_of(editor);
  const LineInfo* line = g_editor->el_line(editor);
  // Only the text before the cursor is completed; what stands behind it plays no part.
  std::string typed(line->buffer, static_cast<std::size_t>(line->cursor - line->buffer));
  const std::size_t first = typed.find_first_not_of(" \t");
  // A line beginning with "/" or "-" holds options, so there is no headword to complete.
  if (first == std::string::npos || typed[first] == '/' || typed[first] == '-') return CC_ERROR;
  typed.erase(0, first);
  const Completions found = session->calls->complete(typed, session->mode);
  if (found.texts.empty()) return CC_ERROR;
  const std::string shared = common_beginning(found.texts);
  // With "ca" typed and "cat" and "catalog" found, the shared beginning is "cat" and "t" is
  // inserted. A further Tab finds nothing to add and lists both. The starts_with() test matters
  // because the insertion skips as many bytes as were typed.
  if (shared.size() > typed.size() && shared.starts_with(typed)) {
    g_editor->el_insertstr(editor, shared.c_str() + typed.size());
    return CC_REFRESH;
  }
  if (found.texts.size() == 1) return CC_ERROR;  // it is all typed already
  // The leading line feed moves the list off the line being edited; CC_REDISPLAY then has that
  // line drawn again below it.
  std::string list = "\n";
  for (const std::string& text : found.texts) list += text + "\n";
  if (found.more) list += "...\n";
  std::fputs(list.c_str(), session->out);
  std::fflush(session->out);
  return CC_REDISPLAY;
}

void show(FILE* out, const std::string& text) {
  std::fputs(text.c_str(), out);
  std::fflush(out);
}

}  // namespace

bool run_prompt(const Utf8Options& start, const PromptSetup& setup, const PromptCalls& calls,
                std::string* error) {
  g_editor = load_line_editor(error);
  if (g_editor == nullptr) return false;
  Session session{&calls, start, {}, fileno(setup.in), setup.out};
  catch_interrupts(Repeat::kSets);
  struct sigaction resize;
  // The flags stay zero, without SA_RESTART, so a resize makes the waiting read() return with
  // EINTR and the line is redrawn at once.
  std::memset(&resize, 0, sizeof resize);
  resize.sa_handler = on_resize;
  sigemptyset(&resize.sa_mask);
  ::sigaction(SIGWINCH, &resize, nullptr);

  EditLine* editor = g_editor->el_init("navu-utf8", setup.in, setup.out, stderr);
  History* typed_lines = g_editor->history_init();
  std::string last_line;
  HistEvent event;
  g_editor->history(typed_lines, &event, H_SETSIZE, static_cast<int>(kHistoryLength));
  g_editor->history(typed_lines, &event, H_SETUNIQUE, 1);
  if (!setup.history.empty()) {
    for (const std::string& line : load_history(setup.history, kHistoryLength)) {
      g_editor->history(typed_lines, &event, H_ENTER, line.c_str());
      // Ends up as the newest line loaded, so typing it again first thing in this run does not
      // store it twice.
      last_line = line;
    }
  }
  // Set ahead of the callbacks, which look their Session up through it.
  g_editor->el_set(editor, EL_CLIENTDATA, &session);
  g_editor->el_set(editor, EL_EDITOR, "emacs");
  g_editor->el_set(editor, EL_PROMPT, prompt_text);
  g_editor->el_set(editor, EL_HIST, g_editor->history, typed_lines);
  g_editor->el_set(editor, EL_GETCFN, read_character);
  g_editor->el_set(editor, EL_ADDFN, "navu-complete", "Complete a headword", complete_headword);
  g_editor->el_set(editor, EL_BIND, "^I", "navu-complete", nullptr);
  // Null stands for the user's own .editrc; read last, its settings win over those made above.
  g_editor->el_source(editor, nullptr);

  for (;;) {
    session.prompt = "navu (" + mode_name(session.mode) + ")> ";
    // Without this, a Ctrl-C that ended the last look-up would also drop the next line, as
    // read_byte() tests the flag first.
    g_interrupted.store(false);
    int count = 0;
    const char* typed = g_editor->el_gets(editor, &count);
    if (typed == nullptr) {
      // A null line has two meanings: with a negative count and the flag set it is Ctrl-C and the
      // prompt comes back, otherwise input has ended and the loop is left.
      if (count < 0 && g_interrupted.load()) {
        show(setup.out, "\n");  // the line is dropped; a fresh prompt
        continue;
      }
      show(setup.out, "\n");
      break;
    }
    std::string line(typed, static_cast<std::size_t>(count));
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    // A line typed again right away is kept once.
    if (fit_for_history(line) && line != last_line) {
      g_editor->history(typed_lines, &event, H_ENTER, line.c_str());
      if (!setup.history.empty()) append_history(setup.history, line);
      last_line = line;
    }
    // Changes session.mode itself when the line holds valid options, so the next round's prompt
    // names the new mode.
    const PromptLine read = read_prompt_line(line, start, &session.mode);
    switch (read.kind) {
      case PromptLine::Kind::kNothing:
      case PromptLine::Kind::kOptions:
        break;
      case PromptLine::Kind::kHelp:
        show(setup.out, prompt_help_text());
        break;
      case PromptLine::Kind::kMistake:
        show(stderr, "navu-utf8: " + read.error + "\n");
        break;
      case PromptLine::Kind::kWord:
        if (calls.look_up(read.word, session.mode)) show(stderr, "navu-utf8: look-up abandoned\n");
        break;
    }
  }
  // The editor goes before the history it was given to use.
  g_editor->el_end(editor);
  g_editor->history_end(typed_lines);
  return true;
}

}  // namespace navu
