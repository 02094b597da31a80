// SPDX-License-Identifier: MIT
#include "dictd/http_page.h"

#include "dictd/http_target.h"
#include "dictd/web_assets.h"

namespace navu::dictd {
namespace {

// The strategies the page offers, with their labels.
struct Choice {
  // Sent back by the form as the strategy parameter, and compared with the view's strategy to find
  // the selected option.
  const char* strategy;
  // Written into the page without escaping, so a label must already be valid HTML text.
  const char* label;
};
// The order is that of the drop-down list. When the view's strategy is none of these, no option is
// marked selected and a browser shows the first.
constexpr Choice kChoices[] = {
    {"fuzzy", "fuzzy (width, kana and case folded)"},
    {"exact", "exact"},
    {"prefix", "prefix"},
    {"fuzzyprefix", "fuzzy prefix"},
    {"text", "full text"},
    {"fuzzytext", "fuzzy full text"},
    {"lev", "one edit away"},
};

// Appends the escaped text, each occurrence of `word` in a <mark>.
void append_marked(std::string* out, std::string_view text, std::string_view word) {
  // The first byte not yet written. For "banana" and the word "an" the loop writes "b", a marked
  // "an", nothing, another marked "an" with this at 5, and the tail "a" follows after the loop.
  std::size_t at = 0;
  // An empty word would be found at every position without moving forward, and the loop would not
  // end.
  if (!word.empty()) {
    for (std::size_t found = text.find(word); found != std::string_view::npos;
         found = text.find(word, at)) {
      // The search runs over the raw text and the pieces are escaped afterwards, so the word "amp"
      // cannot match inside a written "&amp;".
      out->append(html_escaped(text.substr(at, found - at)));
      out->append("<mark>").append(html_escaped(word)).append("</mark>");
      at = found + word.size();
    }
  }
  out->append(html_escaped(text.substr(at)));
}

std::string reference_href(std::string_view word) {
  // The result goes into an href attribute as it is: percent_encoded leaves no character special
  // to HTML, and the separator is already a character reference.
  return "/?q=" + percent_encoded(word) + "&amp;strategy=exact";
}

// The line's text, the word it refers to a link.
void append_linked(std::string* out, const WebLine& line, std::string_view word) {
  if (!line.has_link()) {
    append_marked(out, line.text, word);
  } else {
    const std::string_view text = line.text;
    // The text before, inside and after the link is marked piece by piece, so a mark element never
    // crosses the link's tags. An occurrence that straddles an edge of the link stays unmarked.
    // Both offsets count bytes of the line's text.
    append_marked(out, text.substr(0, line.link_begin), word);
    out->append("<a class=\"ref\" href=\"").append(reference_href(line.link()));
    out->append("\" data-word=\"").append(html_escaped(line.link())).append("\">");
    append_marked(out, line.link(), word);
    out->append("</a>");
    append_marked(out, text.substr(line.link_end), word);
  }
}

void append_line(std::string* out, const WebLine& line, std::string_view word) {
  out->append("<div class=\"line\">");
  append_linked(out, line, word);
  out->append("</div>\n");
}

void append_results(std::string* out, const std::vector<WebDatabase>& databases,
                    const PageView& view) {
  if (!view.message.empty()) {
    return;  // the message stands in the status line
  }
  // The size is no valid index, so it stands for no open section. Entries share a section only
  // while they are neighbours: databases 0, 0, 1 give two sections, but 0, 1, 0 would give three.
  std::size_t open = databases.size();  // the database whose section is open
  for (const WebEntry& entry : view.entries) {
    if (entry.database != open) {
      if (open != databases.size()) out->append("</section>\n");
      open = entry.database;
      const WebDatabase& database = databases[open];
      out->append("<section class=\"dictionary\" data-db=\"").append(html_escaped(database.name));
      out->append("\">\n<h2>").append(html_escaped(database.title));
      out->append("<span class=\"db\">").append(html_escaped(database.name)).append("</span></h2>\n");
    }
    out->append("<article class=\"entry\">\n<h3 class=\"headword\">");
    append_linked(out, entry.headword, view.word);
    out->append("</h3>\n");
    for (const WebLine& line : entry.body) append_line(out, line, view.word);
    out->append("</article>\n");
  }
  // Closes the last section, which no later entry does; without entries none was opened.
  if (open != databases.size()) out->append("</section>\n");
}

std::string status_text(const PageView& view) {
  if (!view.searched) return "";
  // A message wins over the count, so a failed search is not reported as one without entries. The
  // text returned here is plain; render_page escapes it.
  if (!view.message.empty()) return view.message;
  const std::size_t count = view.entries.size();
  const std::string quoted = "\xE2\x80\x9C" + view.word + "\xE2\x80\x9D";
  if (count == 0) return "No entries for " + quoted + ".";
  return std::to_string(count) + (count == 1 ? " entry" : " entries") + " for " + quoted + ".";
}

}  // namespace

std::string html_escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // One pass over the raw text, so the "&" of a reference just written is not escaped again.
    // With both quotes replaced, the result fits quoted attributes as well as element text.
    switch (c) {
      case '&': out.append("&amp;"); break;
      case '<': out.append("&lt;"); break;
      case '>': out.append("&gt;"); break;
      case '"': out.append("&quot;"); break;
      case '\'': out.append("&#39;"); break;
      default: out.push_back(c);
    }
  }
  return out;
}

const std::string& page_security_policy() {
  // Built once, at the first call, and kept for the life of the process, so the returned reference
  // stays valid. The hashes must match the style and script exactly as render_page writes them, or
  // the browser refuses them.
  static const std::string policy =
      "default-src 'none'; script-src 'sha256-" + std::string(kPageScriptHash) +
      "'; style-src 'sha256-" + std::string(kPageStyleHash) +
      "'; connect-src 'self'; img-src 'self'; base-uri 'none'; form-action 'self'; "
      "frame-ancestors 'none'";
  return policy;
}

std::string render_page(const std::vector<WebDatabase>& databases, const PageView& view) {
  std::string out;
  out.append("<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"utf-8\">\n");
  out.append("<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n");
  out.append("<meta name=\"color-scheme\" content=\"light dark\">\n<title>");
  if (!view.word.empty()) out.append(html_escaped(view.word)).append(" \xE2\x80\x94 ");
  // The style goes in unescaped with nothing added between its tags: even one more blank would
  // change what the browser hashes.
  out.append("navu</title>\n<style>").append(kPageStyle).append("</style>\n</head>\n<body>\n");
  out.append("<header class=\"top\"><a href=\"/\">navu</a></header>\n<main>\n");
  out.append("<form id=\"search\" role=\"search\" action=\"/\" method=\"get\" autocomplete=\"off\">\n");
  out.append("<div class=\"field\">\n<label for=\"q\">Word to look up</label>\n");
  out.append("<input id=\"q\" name=\"q\" type=\"search\" value=\"").append(html_escaped(view.word));
  out.append("\" required autofocus spellcheck=\"false\" role=\"combobox\" "
             "aria-autocomplete=\"list\" aria-expanded=\"false\" aria-controls=\"suggestions\">\n");
  out.append("<ul id=\"suggestions\" role=\"listbox\" aria-label=\"Suggestions\" hidden></ul>\n");
  out.append("</div>\n<div class=\"options\">\n<label for=\"strategy\">Match</label>\n");
  out.append("<select id=\"strategy\" name=\"strategy\">\n");
  for (const Choice& choice : kChoices) {
    out.append("<option value=\"").append(choice.strategy).append("\"");
    if (view.strategy == choice.strategy) out.append(" selected");
    out.append(">").append(choice.label).append("</option>\n");
  }
  out.append("</select>\n<fieldset class=\"dicts\">\n<legend>Dictionaries</legend>\n");
  for (std::size_t i = 0; i < databases.size(); ++i) {
    const WebDatabase& database = databases[i];
    // A form sends one db parameter for each ticked box, so the name can occur several times in a
    // query.
    out.append("<label><input type=\"checkbox\" name=\"db\" value=\"").append(html_escaped(database.name));
    out.append("\" data-title=\"").append(html_escaped(database.title)).append("\"");
    // A database without a flag of its own counts as chosen, so a view with an empty vector ticks
    // every box.
    if (i >= view.chosen.size() || view.chosen[i]) out.append(" checked");
    out.append("> ").append(html_escaped(database.title)).append("</label>\n");
  }
  out.append("</fieldset>\n<button type=\"submit\">Search</button>\n</div>\n</form>\n");
  out.append("<div id=\"status\" role=\"status\" aria-live=\"polite\">")
      .append(html_escaped(status_text(view)))
      .append("</div>\n<div id=\"results\">\n");
  append_results(&out, databases, view);
  // The script stands behind the elements it may look up, which the browser has parsed by then.
  // Like the style, it must be written byte for byte.
  out.append("</div>\n</main>\n<script>").append(kPageScript).append("</script>\n</body>\n</html>\n");
  return out;
}

}  // namespace navu::dictd
