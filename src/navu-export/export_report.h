// SPDX-License-Identifier: MIT
// What one export did, for the notes on standard error and --json: the
// files written and what went into them, and what had to be shortened or
// was left out.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "navu-export/glossary.h"

namespace navu::exporter {

struct Shortened {
  std::string what;  // "key", "synonym", "description"
  std::string from;
  std::string to;
};

struct ExportReport {
  std::string dictionary;  // its name, as navu-utf8 -l shows it
  std::string file;        // the dictionary file read
  std::string format;
  std::vector<std::string> files;  // the files written, in order
  std::size_t entries = 0;
  std::size_t articles = 0;  // StarDict and dictd: one per key
  std::size_t keys = 0;
  std::size_t synonyms = 0;  // readings, as synonyms or index rows
  std::size_t links = 0;
  std::size_t unresolved = 0;  // references to words that are no key, kept as text
  std::vector<Shortened> shortened;
  std::vector<LeftOut> left_out;
  std::string dictd_conf;  // dictd: the line for dictd.conf
};

// One line of JSON, without its line feed.
std::string report_as_json(const ExportReport& report);

// What every writer is given.
struct WriteOptions {
  std::string name;       // the base name of the files
  bool compress = true;   // .dict.dz rather than .dict
  int level = 9;          // zlib's level
  unsigned threads = 0;   // 0: one per processor
  bool replace = false;   // --force
  bool html = true;       // StarDict: type "h" rather than "m"
  std::string url;        // dictd: 00-database-url
  std::function<void(double)> progress;  // share of the work done, 0 to 1
};

}  // namespace navu::exporter
