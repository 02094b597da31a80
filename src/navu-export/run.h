// SPDX-License-Identifier: MIT
// navu-export's run: the command line read, each dictionary found as
// navu-utf8 finds it, read through the mapping layer (glossary.h) and
// written by the format's writer into a set of output files that are put
// in place only when whole (output_files.h); the notes, the JSON and the
// exit status.
#pragma once

#include "platform/text_writer.h"
#include "shared/dictionary_path.h"

namespace navu::exporter {

constexpr char kProgramName[] = "navu-export";
constexpr int kExitWritten = 0;
constexpr int kExitTrouble = 2;

struct ExportEnvironment {
  PathEnvironment path;
  bool err_is_terminal = false;  // progress bars only on a terminal
};

int run_navu_export(int argc, const char* const* argv, const ExportEnvironment& environment,
                    TextWriter* out, TextWriter* err);

}  // namespace navu::exporter
