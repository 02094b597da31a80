// SPDX-License-Identifier: MIT
// The converter on POSIX systems, with iconv(3).
#include "utf8/converter.h"

#include <iconv.h>

#include <cerrno>

namespace navu {
namespace {

// iconv_open() signals failure with this value, not with a null pointer; open_converter() turns it
// into a null handle.
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// Names the iconv implementations know the encodings by, the most common
// first.
const char* const kShiftJisNames[] = {"CP932", "WINDOWS-31J", "MS932", nullptr};
const char* const kUtf8Names[] = {"UTF-8", nullptr};
// Plain EUC-JP is the last resort, taken only when no earlier name opens.
const char* const kEucJpNames[] = {"EUC-JP-MS", "EUCJP-MS", "EUCJP-WIN", "EUC-JP", nullptr};

// The list ends with nullptr, which stops the loops in open_converter().
const char* const* names_of(Encoding encoding) {
  switch (encoding) {
    case Encoding::kShiftJis:
      return kShiftJisNames;
    case Encoding::kEucJp:
      return kEucJpNames;
    case Encoding::kUtf8:
      break;
  }
  return kUtf8Names;
}

}  // namespace

// Tries each target name with each source name until a pair opens: from UTF-8 to Shift_JIS that is
// at most 3 × 1 calls, CP932 first. An open handle is overwritten, not closed, so close the
// converter before reusing it.
bool open_converter(Converter* converter, Encoding to, Encoding from) {
  converter->handle = nullptr;
  for (const char* const* to_name = names_of(to); *to_name != nullptr; ++to_name) {
    for (const char* const* from_name = names_of(from); *from_name != nullptr; ++from_name) {
      iconv_t descriptor = ::iconv_open(*to_name, *from_name);
      if (descriptor != kNoConverter) {
        converter->handle = descriptor;
        return true;
      }
    }
  }
  return false;
}

ConvertResult convert(Converter* converter, std::string_view input, char* output,
                      std::size_t output_size) {
  // The converter must be open here; the handle is not checked.
  iconv_t descriptor = static_cast<iconv_t>(converter->handle);
  ::iconv(descriptor, nullptr, nullptr, nullptr, nullptr);  // back to the initial state

  // iconv does not write through its input pointer; the cast only meets
  // its signature.
  char* in = const_cast<char*>(input.data());
  std::size_t in_left = input.size();
  char* out = output;
  std::size_t out_left = output_size;
  std::size_t done = ::iconv(descriptor, &in, &in_left, &out, &out_left);

  ConvertResult result;
  // iconv moves its pointers and counts even when it stops early, so both figures hold for every
  // status.
  result.read = input.size() - in_left;
  result.written = output_size - out_left;
  if (done != static_cast<std::size_t>(-1)) {
    result.status = ConvertStatus::kDone;
    // On success iconv returns how many characters it converted irreversibly.
    result.inexact = done;
  } else if (errno == E2BIG) {
    result.status = ConvertStatus::kOutputFull;
  } else if (errno == EINVAL) {
    result.status = ConvertStatus::kIncomplete;
  } else {
    result.status = ConvertStatus::kInvalid;  // EILSEQ
  }
  return result;
}

void close_converter(Converter* converter) {
  if (converter->handle == nullptr) return;
  ::iconv_close(static_cast<iconv_t>(converter->handle));
  // Makes a second close return at the check above.
  converter->handle = nullptr;
}

}  // namespace navu
