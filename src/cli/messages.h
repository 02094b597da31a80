// SPDX-License-Identifier: MIT
// The program's own messages, in Shift_JIS.
#pragma once

#include "platform/text_writer.h"

namespace navu {

// Writes the usage text.
void print_usage(TextWriter* err);

// Writes the message for a search word that cannot be stored.
void print_out_of_memory(TextWriter* err);

}  // namespace navu
