// SPDX-License-Identifier: MIT
#include "utf8/line_editor.h"

#include <dlfcn.h>

namespace navu {
namespace {

// The library's name as Debian's libedit2 installs it.
constexpr char kLibrary[] = "libedit.so.2";

// The cast checks nothing: the type of the field passed in must agree with the library's function
// of that name.
template <typename Function>
bool find(void* library, const char* name, Function* function) {
  *function = reinterpret_cast<Function>(::dlsym(library, name));
  return *function != nullptr;
}

}  // namespace

const LineEditor* load_line_editor(std::string* error) {
  // These keep the outcome of the first call, so later ones return the same pointer or the same
  // message without trying again.
  static LineEditor editor;
  static bool loaded = false;
  static std::string failure;
  if (loaded) return &editor;
  if (!failure.empty()) {
    *error = failure;
    return nullptr;
  }
  // RTLD_NOW resolves the library's functions here, so that one missing shows as a load failure
  // and not in the middle of a prompt.
  void* library = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    // dlerror() may return null, from which no std::string can be made.
    const char* why = ::dlerror();
    failure = why != nullptr ? why : std::string("cannot load ") + kLibrary;
    *error = failure;
    return nullptr;
  }
  if (!find(library, "el_init", &editor.el_init) || !find(library, "el_end", &editor.el_end) ||
      !find(library, "el_gets", &editor.el_gets) || !find(library, "el_set", &editor.el_set) ||
      !find(library, "el_get", &editor.el_get) || !find(library, "el_line", &editor.el_line) ||
      !find(library, "el_insertstr", &editor.el_insertstr) ||
      !find(library, "el_resize", &editor.el_resize) ||
      !find(library, "el_source", &editor.el_source) ||
      !find(library, "history_init", &editor.history_init) ||
      !find(library, "history_end", &editor.history_end) ||
      !find(library, "history", &editor.history)) {
    // Some fields may be filled by now, but `loaded` stays false, so the half-filled editor is not
    // handed out.
    failure = std::string(kLibrary) + " lacks a function the prompt needs";
    *error = failure;
    return nullptr;
  }
  loaded = true;
  return &editor;
}

}  // namespace navu
