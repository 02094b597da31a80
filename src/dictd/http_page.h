// SPDX-License-Identifier: MIT
// The page at "/": one HTML document with its style sheet and script
// built in, and the results of a search rendered into it, so that it
// reads without JavaScript too. Every text from a dictionary or the query
// is escaped. The Content-Security-Policy that goes with it lets in only
// the page's own style and script (by their hashes) and requests to its
// own server.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dictd/http_entry.h"
#include "dictd/http_json.h"

namespace navu::dictd {

struct PageView {
  std::string word;                   // the query, UTF-8 ("" before any search)
  std::string strategy = "fuzzy";
  std::vector<bool> chosen;           // per database: searched
  bool searched = false;              // results (or a message) to show
  std::string message;                // an error, shown instead of results
  std::vector<WebEntry> entries;
};

std::string render_page(const std::vector<WebDatabase>& databases, const PageView& view);

// The header value.
const std::string& page_security_policy();

// "&", "<", ">", '"' and "'" as character references.
std::string html_escaped(std::string_view text);

}  // namespace navu::dictd
