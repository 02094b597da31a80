// SPDX-License-Identifier: MIT
// The reader's fast paths for a file read through a converter (text_file.h):
// the raw bytes ahead are not the text, and pieces are known to begin only
// behind line feeds, so each pass moves the file on to a line start, over
// lines that cannot change what the scan prints, and leaves them
// unconverted. The same promise as shortcuts.h: a pass never moves over a
// piece that the plain loop would act on.
//
// Why a line start is safe to move to. The pass stands where the plain
// loop would read next, in the preamble, outside an entry or in the body
// of one that has not matched. Lines before the next trace (raw_traces.h)
// hold no key that matches and no body line that holds the word, so
// nothing in them is printed, whatever entries their pieces open or end.
// - Without full text only a key can match: the loop may go on at the
//   start of the line that holds the trace, outside an entry or in the body
//   of one that has not matched alike.
// - With full text a line that holds the word prints its entry, so the
//   loop must know which entry that is: it goes on from the last line
//   before the trace that settles it, a headword line (which opens an
//   entry whatever came before) or an empty line (which ends one), and
//   reads every line from there.
// - In the preamble only a piece that begins with "-" counts, and one can
//   begin only in a line that holds one.
#pragma once

#include "dict/raw_traces.h"
#include "dict/shortcuts.h"
#include "platform/text_file.h"

namespace navu {

void pass_raw_preamble(Shortcuts* shortcuts, TextFile* file);
void pass_raw_outside_entries(Shortcuts* shortcuts, TextFile* file);
void pass_raw_body(Shortcuts* shortcuts, TextFile* file);

}  // namespace navu
