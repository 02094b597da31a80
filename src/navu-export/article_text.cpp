// SPDX-License-Identifier: MIT
#include "navu-export/article_text.h"

namespace navu::exporter {

namespace {

// Renders the entries of one key as plain, HTML or dictd text. The three whole-article functions
// share append_article() and differ only in the style and the per-entry function they pass to it;
// the per-entry functions can also be called alone, with the joining left to the caller.
// Everything is appended to *out, which is never cleared here.
void append_article(const std::vector<const Entry*>& entries, ArticleStyle style,
                    void (*entry_text)(const Entry&, std::string*), std::string* out) {
  *out += style.open;
  bool first = true;
  for (const Entry* entry : entries) {
    if (!first) *out += style.between;
    first = false;
    entry_text(*entry, out);
  }
  *out += style.close;
}

}  // namespace

// No line feed follows the last line, since the plain style puts one between entries itself.
void append_plain_entry(const Entry& entry, std::string* out) {
  bool first = true;
  for (const Line& line : entry.lines()) {
    if (!first) out->push_back('\n');
    first = false;
    *out += line.text;
  }
}

void append_plain_article(const std::vector<const Entry*>& entries, std::string* out) {
  append_article(entries, kPlainStyle, append_plain_entry, out);
}

void append_html_article(const std::vector<const Entry*>& entries, std::string* out) {
  append_article(entries, kHtmlStyle, append_html_entry, out);
}

// The style's joining text is empty, because append_dictd_entry() already ends each line with a
// line feed.
void append_dictd_article(const std::vector<const Entry*>& entries, std::string* out) {
  append_article(entries, kDictdStyle, append_dictd_entry, out);
}

// Each byte is looked at once, so text that already holds a reference is escaped again: "&lt;"
// becomes "&amp;lt;". Bytes of UTF-8 sequences match no case and pass through.
void append_html_escaped(std::string_view text, std::string* out) {
  for (char c : text) {
    switch (c) {
      case '&': *out += "&amp;"; break;
      case '<': *out += "&lt;"; break;
      case '>': *out += "&gt;"; break;
      case '"': *out += "&quot;"; break;
      default: out->push_back(c);
    }
  }
}

void append_link_target(std::string_view key, std::string* out) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : key) {
    // char may be signed; as unsigned, bytes from 0x80 up compare as such and the shift below
    // stays within kHex.
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = byte >= 0x80 || (byte > 0x20 && byte < 0x7F &&
                                        std::string_view("%#?\"<>\\^`{|}&'[]").find(c) ==
                                            std::string_view::npos);
    if (plain) {
      out->push_back(c);
    } else {
      // A blank, 0x20, gives "%20": 0x20 >> 4 is 2 and 0x20 & 0xF is 0. "%" itself becomes "%25",
      // so an encoded key cannot be mistaken for one that held "%20" as text.
      out->push_back('%');
      out->push_back(kHex[byte >> 4]);
      out->push_back(kHex[byte & 0xF]);
    }
  }
}

void append_html_entry(const Entry& entry, std::string* out) {
  bool headword = true;
  for (const Line& line : entry.lines()) {
    if (!headword) *out += "<br>";
    if (headword) *out += "<b>";
    if (line.link_key == KeyTable::kNone) {
      append_html_escaped(line.text, out);
    } else {
      const std::string_view text = line.text;
      // link_at and link_size count bytes of the unescaped line, so the line is cut first and each
      // piece escaped afterwards.
      const std::string_view key = text.substr(line.link_at, line.link_size);
      append_html_escaped(text.substr(0, line.link_at), out);
      *out += "<a href=\"bword://";
      // The key needs no HTML escaping here, as quotes, "&", "<" and ">" all come out
      // percent-encoded.
      append_link_target(key, out);
      *out += "\">";
      append_html_escaped(key, out);
      *out += "</a>";
      append_html_escaped(text.substr(line.link_at + line.link_size), out);
    }
    if (headword) *out += "</b>";
    headword = false;
  }
}

// A brace inside the key would upset the pair put around it: "a}b" would end its link after "a".
bool dictd_linkable(std::string_view key) {
  return key.find_first_of("{}") == std::string_view::npos;
}

void append_dictd_entry(const Entry& entry, std::string* out) {
  for (const Line& line : entry.lines()) {
    const std::string_view text = line.text;
    if (line.link_key != KeyTable::kNone &&
        dictd_linkable(text.substr(line.link_at, line.link_size))) {
      *out += text.substr(0, line.link_at);
      out->push_back('{');
      *out += text.substr(line.link_at, line.link_size);
      out->push_back('}');
      *out += text.substr(line.link_at + line.link_size);
    } else {
      *out += text;
    }
    out->push_back('\n');
  }
}

}  // namespace navu::exporter
