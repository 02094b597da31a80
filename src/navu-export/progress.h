// SPDX-License-Identifier: MIT
// A progress bar on standard error, for exports that take more than a
// moment: nothing is drawn in the first half second (most dictionaries are
// done by then), then the bar is redrawn on one line at most ten times a
// second, and wiped when the work ends. Off when standard error is no
// terminal, and with --quiet.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace navu::exporter {

class ProgressBar {
 public:
  using Clock = std::function<double()>;                 // seconds
  using Output = std::function<void(std::string_view)>;  // where the bar goes

  ProgressBar(bool enabled, std::string label, Output output, Clock clock = {});
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // The share of the work done, 0 to 1.
  void update(double fraction);
  // Wipes the bar, if it was drawn.
  void finish();

  bool drawn() const { return drawn_; }

 private:
  bool enabled_;
  std::string label_;
  Output output_;
  Clock clock_;
  double start_;
  double last_draw_ = -1;
  bool drawn_ = false;
  int last_percent_ = -1;
};

// The bar's line for the label and share: "LABEL [#####     ]  50%".
std::string progress_line(std::string_view label, double fraction);

}  // namespace navu::exporter
