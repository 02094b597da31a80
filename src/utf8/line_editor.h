// SPDX-License-Identifier: MIT
// libedit, for the prompt, loaded when the prompt starts rather than with
// the program: a look-up of a word given or piped in, the common case,
// pays nothing for the library and the ones it brings along.
#pragma once

#include <histedit.h>

#include <string>

namespace navu {

struct LineEditor {
  EditLine* (*el_init)(const char*, FILE*, FILE*, FILE*);
  void (*el_end)(EditLine*);
  const char* (*el_gets)(EditLine*, int*);
  int (*el_set)(EditLine*, int, ...);
  int (*el_get)(EditLine*, int, ...);
  const LineInfo* (*el_line)(EditLine*);
  int (*el_insertstr)(EditLine*, const char*);
  void (*el_resize)(EditLine*);
  int (*el_source)(EditLine*, const char*);
  History* (*history_init)();
  void (*history_end)(History*);
  int (*history)(History*, HistEvent*, int, ...);
};

// The library's functions, loaded once; null when it cannot be loaded, with
// *error saying why.
const LineEditor* load_line_editor(std::string* error);

}  // namespace navu
