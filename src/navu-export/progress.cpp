// SPDX-License-Identifier: MIT
#include "navu-export/progress.h"

#include <algorithm>
#include <chrono>

namespace navu::exporter {
namespace {

// Builds a one-line progress bar and hands each drawing to an output callback, taking the time
// from a clock callback. update() lets a drawing through only when the quiet start has passed, the
// last drawing is old enough and the whole percentage has changed. finish(), which the destructor
// also calls, wipes the line.
constexpr double kQuietStart = 0.5;    // seconds before the first drawing
constexpr double kRedrawEvery = 0.1;   // seconds between drawings
constexpr int kBarWidth = 30;

double steady_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

std::string progress_line(std::string_view label, double fraction) {
  fraction = std::clamp(fraction, 0.0, 1.0);
  const int filled = static_cast<int>(fraction * kBarWidth);
  std::string line(label);
  line += " [";
  line.append(static_cast<std::size_t>(filled), '#');
  line.append(static_cast<std::size_t>(kBarWidth - filled), ' ');
  line += "] ";
  const std::string percent = std::to_string(static_cast<int>(fraction * 100)) + "%";
  // Pads the percentage to four characters, so "5%" gets two spaces and "100%" none.
  line.append(4 - std::min<std::size_t>(4, percent.size()), ' ');
  line += percent;
  return line;
}

// start_ calls clock_, so the class must keep clock_ declared before start_.
ProgressBar::ProgressBar(bool enabled, std::string label, Output output, Clock clock)
    : enabled_(enabled),
      label_(std::move(label)),
      output_(std::move(output)),
      clock_(clock ? std::move(clock) : Clock(steady_seconds)),
      start_(enabled ? clock_() : 0) {}

ProgressBar::~ProgressBar() { finish(); }

void ProgressBar::update(double fraction) {
  if (!enabled_) return;
  const double now = clock_();
  if (now - start_ < kQuietStart || (drawn_ && now - last_draw_ < kRedrawEvery)) return;
  const int percent = static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 100);
  if (drawn_ && percent == last_percent_) return;
  last_draw_ = now;
  last_percent_ = percent;
  drawn_ = true;
  // Back to the line's start, the bar, and the rest of the line cleared.
  std::string line = "\r";
  line += progress_line(label_, fraction);
  line += "\x1b[K";
  output_(line);
}

void ProgressBar::finish() {
  if (!drawn_) return;
  output_("\r\x1b[K");
  // Clearing both flags makes a second finish() write nothing and later updates return at once.
  drawn_ = false;
  enabled_ = false;
}

}  // namespace navu::exporter
