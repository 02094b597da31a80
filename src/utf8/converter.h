// SPDX-License-Identifier: MIT
// Converting text between Shift_JIS, EUC-JP and UTF-8. This is the one
// place where navu-utf8 meets the platform's character conversion;
// converter_iconv.cpp implements it with iconv(3), and another platform can
// put its own implementation of these three functions in its place.
#pragma once

#include <cstddef>
#include <string_view>

namespace navu {

enum class Encoding {
  kShiftJis,  // the Windows code page 932 repertoire, NEC and IBM extensions included
  kUtf8,
  kEucJp,     // EUC-JP with JIS X 0212, in the form that holds CP932's extensions too
};

struct Converter {
  void* handle = nullptr;  // the platform's conversion state; nullptr when closed
};

enum class ConvertStatus {
  kDone,        // the whole input was converted
  kOutputFull,  // the output buffer ran out: convert the rest in another call
  kInvalid,     // the input at `read` is no valid sequence of the source
                // encoding, or has no equivalent in the target encoding
  kIncomplete,  // the input ends inside a multi-byte sequence
};

struct ConvertResult {
  ConvertStatus status = ConvertStatus::kDone;
  std::size_t read = 0;     // input bytes converted
  std::size_t written = 0;  // output bytes produced
  std::size_t inexact = 0;  // characters the platform replaced by a stand-in
                            // instead of refusing them (0 where it refuses)
};

// Prepares a conversion from `from` to `to`. Returns false, leaving the
// converter closed, when the platform cannot convert between the two.
bool open_converter(Converter* converter, Encoding to, Encoding from);

// Converts whole characters from the start of `input` into `output` until
// the input ends, the output is full or a sequence cannot be converted.
// Every call starts afresh: nothing carries over from the previous one.
ConvertResult convert(Converter* converter, std::string_view input, char* output,
                      std::size_t output_size);

// Releases the converter; closing a closed converter does nothing.
void close_converter(Converter* converter);

// A converter from `from` to `to` for the calling thread, opened on its first
// use and kept for the thread's life; nullptr when the platform cannot
// convert between the two.
Converter* thread_converter(Encoding to, Encoding from);

}  // namespace navu
