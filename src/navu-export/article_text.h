// SPDX-License-Identifier: MIT
// An article's text as each format stores it, from the entries of one key
// (glossary.h), every line as navu-utf8 prints it:
// - plain: the lines, one after another, joined by line feeds;
// - HTML (StarDict's type "h"): the lines escaped and joined by <br>, the
//   headword lines in bold, inside a block that keeps runs of blanks, each
//   link a bword:// link to its key;
// - dictd: the lines, each ending in a line feed, the key of each link in
//   braces ("→{メモリ}"), which DICT clients turn into links; a key that
//   holds a brace itself is left as text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "navu-export/article_assembler.h"
#include "navu-export/glossary.h"

namespace navu::exporter {

// One entry's text, and how an article joins the texts of its entries.
void append_plain_entry(const Entry& entry, std::string* out);
void append_html_entry(const Entry& entry, std::string* out);
void append_dictd_entry(const Entry& entry, std::string* out);
constexpr ArticleStyle kPlainStyle{"", "\n", ""};
constexpr ArticleStyle kHtmlStyle{"<div style=\"white-space:pre-wrap\">", "<br>", "</div>"};
constexpr ArticleStyle kDictdStyle{"", "", ""};

// A whole article of these entries, as the assembler writes it.
void append_plain_article(const std::vector<const Entry*>& entries, std::string* out);
void append_html_article(const std::vector<const Entry*>& entries, std::string* out);
void append_dictd_article(const std::vector<const Entry*>& entries, std::string* out);

// Text with &, <, > and " as HTML character references.
void append_html_escaped(std::string_view text, std::string* out);

// A key as the part of a link behind "bword://": bytes that a URL cannot
// hold as they are (blanks, controls, "%", "#", "?", quotes, brackets)
// percent-encoded, everything else, UTF-8 included, as it is.
void append_link_target(std::string_view key, std::string* out);

// Whether a key can stand in braces as a dictd link.
bool dictd_linkable(std::string_view key);

}  // namespace navu::exporter
