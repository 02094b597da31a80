// SPDX-License-Identifier: MIT
// The kernels compiled for a wider instruction set (see byte_scan_sets.h):
// the build compiles this file once per set, naming the table's function
// in NAVU_SCAN_SET and the instructions in its options.
#include "platform/byte_scan_sets.h"

#include "platform/byte_scan_kernels.h"

#if !defined(NAVU_SCAN_SET)
#error "NAVU_SCAN_SET names the table this compilation makes"
#endif

namespace navu {

const ScanSet& NAVU_SCAN_SET() {
  static constexpr ScanSet kScans = kernel_scans();
  return kScans;
}

}  // namespace navu
