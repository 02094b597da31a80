// SPDX-License-Identifier: MIT
#include "navu-export/export_report.h"

#include <nlohmann/json.hpp>

namespace navu::exporter {

// Turns a report into one line of JSON whose fields keep the order in which they are set here, as
// ordered_json does not sort them.
std::string report_as_json(const ExportReport& report) {
  nlohmann::ordered_json json;
  json["type"] = "export";
  json["dictionary"] = report.dictionary;
  json["file"] = report.file;
  json["format"] = report.format;
  json["files"] = report.files;
  json["entries"] = report.entries;
  if (report.format != "yomitan") json["articles"] = report.articles;
  json["keys"] = report.keys;
  json["synonyms"] = report.synonyms;
  json["links"] = report.links;
  json["unresolved_references"] = report.unresolved;
  // Made an array explicitly, so that an empty list is written as [] and not as null.
  nlohmann::ordered_json shortened = nlohmann::ordered_json::array();
  for (const Shortened& item : report.shortened) {
    shortened.push_back({{"what", item.what}, {"from", item.from}, {"to", item.to}});
  }
  json["shortened"] = shortened;
  nlohmann::ordered_json left_out = nlohmann::ordered_json::array();
  for (const LeftOut& item : report.left_out) {
    left_out.push_back({{"headword", item.headword}, {"reason", item.reason}});
  }
  json["left_out"] = left_out;
  if (!report.dictd_conf.empty()) json["dictd_conf"] = report.dictd_conf;
  // File names need not be valid UTF-8; with the default handler dump() would throw on such bytes,
  // here they become U+FFFD.
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace navu::exporter
