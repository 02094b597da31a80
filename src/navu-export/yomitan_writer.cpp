// SPDX-License-Identifier: MIT
#include "navu-export/yomitan_writer.h"

#include "navu-export/zip_archive.h"

namespace navu::exporter {
namespace {

// A 64-bit FNV-1a hash, for the revision.
struct Hash {
  std::uint64_t value = 0xcbf29ce484222325ull;
  void add(std::string_view bytes) {
    for (char c : bytes) {
      // The cast keeps a byte from 0x80 up from being sign-extended where char is signed, which
      // would change the hash between platforms.
      value ^= static_cast<unsigned char>(c);
      value *= 0x100000001b3ull;
    }
  }
  std::string hex() const {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    // Goes from the top four bits to the lowest, so the text has 16 digits, leading zeros
    // included.
    for (int shift = 60; shift >= 0; shift -= 4) out.push_back(kHex[(value >> shift) & 0xF]);
    return out;
  }
};

// Appends one line as a div whose content is a plain string, or an array when the line holds a
// link. link_at and link_size count bytes in the text: "see cat now" with 4 and 3 gives "see ", a
// link on "cat", and " now".
void append_line(const Line& line, bool headword, std::string* out) {
  *out += headword ? R"({"tag":"div","style":{"fontWeight":"bold","whiteSpace":"pre-wrap"},"content":)"
                   : R"({"tag":"div","style":{"whiteSpace":"pre-wrap"},"content":)";
  if (line.link_key == KeyTable::kNone) {
    append_json_string(line.text, out);
  } else {
    const std::string_view text = line.text;
    const std::string_view key = text.substr(line.link_at, line.link_size);
    const std::string_view after = text.substr(line.link_at + line.link_size);
    out->push_back('[');
    append_json_string(text.substr(0, line.link_at), out);
    *out += R"(,{"tag":"a","href":)";
    append_json_string(yomitan_link(key), out);
    *out += R"(,"content":)";
    append_json_string(key, out);
    out->push_back('}');
    // An empty tail is left out together with its comma; the part before the link is written even
    // when empty.
    if (!after.empty()) {
      out->push_back(',');
      append_json_string(after, out);
    }
    out->push_back(']');
  }
  out->push_back('}');
}

}  // namespace

void append_json_string(std::string_view text, std::string* out) {
  static constexpr char kHex[] = "0123456789abcdef";
  out->push_back('"');
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out->push_back('\\');
      out->push_back(c);
    } else if (c == '\n') {
      *out += "\\n";
    } else if (c == '\t') {
      *out += "\\t";
    } else if (byte < 0x20) {
      *out += "\\u00";
      out->push_back(kHex[byte >> 4]);
      out->push_back(kHex[byte & 0xF]);
    } else {
      out->push_back(c);
    }
  }
  out->push_back('"');
}

// Percent-encodes ASCII characters that could break the query, and leaves bytes from 0x80 up as
// they are: "a b" gives "?query=a%20b&wildcards=off".
std::string yomitan_link(std::string_view key) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string link = "?query=";
  for (char c : key) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = byte >= 0x80 || (byte >= 'a' && byte <= 'z') ||
                       (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
                       c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      link.push_back(c);
    } else {
      link.push_back('%');
      link.push_back(kHex[byte >> 4]);
      link.push_back(kHex[byte & 0xF]);
    }
  }
  return link + "&wildcards=off";
}

// Streams the terms into numbered banks inside the zip, hashing them on the way, and adds
// index.json at the end because its revision needs the finished hash.
bool write_yomitan(Glossary* glossary, const WriteOptions& options, OutputSet* set,
                   const std::string& zip_name, ExportReport* report, std::string* problem) {
  OutputFile* file = set->add(zip_name, problem);
  if (file == nullptr) return false;
  ZipWriter zip(file, 6, options.threads);
  const KeyTable& keys = glossary->keys();
  Hash revision;
  // Each term goes to the bank being written as soon as it is made.
  std::string term;
  std::size_t in_bank = 0;
  std::size_t banks = 0;
  bool failed = false;
  // Bank text has to go through here, so that the revision covers the same bytes as the zip,
  // before compression. The same content then gives the same revision.
  const auto put = [&](std::string_view text) {
    revision.add(text);
    zip.write(text);
  };
  const auto open_bank = [&] {
    std::string name = "term_bank_";
    name += std::to_string(++banks);
    name += ".json";
    zip.begin(name);
    put("[");
    in_bank = 0;
  };
  // failed means zip.end() has already been given problem to fill in. A false result without it
  // comes from the file, and the caller has to write that message itself.
  const auto close_bank = [&] {
    put("]");
    if (!zip.end(problem)) failed = true;
    return !failed && file->ok();
  };
  open_bank();
  const bool read = glossary->for_each_entry(
      [&](const Entry& entry) {
        // Tested before a term is added, so a new bank is opened only when there is a term to put
        // in it. A dictionary without entries still gets one bank, holding "[]".
        if (in_bank == kTermsPerBank) {
          if (!close_bank()) return false;
          open_bank();
        }
        term.clear();
        // No comma before a bank's first term; open_bank() sets the count back to zero.
        if (in_bank++ > 0) term.push_back(',');
        term.push_back('[');
        append_json_string(keys.key(entry.key), &term);
        term.push_back(',');
        append_json_string(entry.reading, &term);
        term += R"(,"","",0,[{"type":"structured-content","content":[)";
        bool headword = true;
        for (const Line& line : entry.lines()) {
          if (!headword) term.push_back(',');
          append_line(line, headword, &term);
          headword = false;
        }
        term += "]}],";
        term += std::to_string(entry.sequence);
        term += R"(,""])";
        put(term);
        ++report->entries;
        // Counts each entry that has a reading, repeats included, whereas the StarDict writer
        // counts what is left after removing duplicates.
        if (!entry.reading.empty()) ++report->synonyms;
        return true;
      },
      options.progress);
  glossary->finish_reading();
  // A failed close_bank() also makes read false, so the zip and file errors are checked first;
  // otherwise they would be reported as a dictionary that could not be read.
  if (failed) return false;
  if (!file->ok()) {
    *problem = write_problem(file->path(), file->error());
    return false;
  }
  if (!read) {
    *problem = report->file + ": the dictionary could not be read to its end";
    return false;
  }
  if (!close_bank()) {
    if (!failed) *problem = write_problem(file->path(), file->error());
    return false;
  }

  std::string index = "{";
  index += R"("title":)";
  const std::string title = glossary->title().empty() ? options.name : glossary->title();
  append_json_string(title, &index);
  // The title and description go into index.json, which does not pass through put(), so they are
  // hashed here for a change in either to alter the revision.
  revision.add(title);
  revision.add(glossary->description());
  index += R"(,"revision":)";
  std::string revision_text = "navu-export ";
  revision_text += revision.hex();
  append_json_string(revision_text, &index);
  index += R"(,"format":3,"sequenced":true,"sourceLanguage":"ja")";
  if (!glossary->description().empty()) {
    index += R"(,"description":)";
    append_json_string(glossary->description(), &index);
  }
  index += "}";
  if (!zip.add("index.json", index, problem) || !zip.finish(problem)) return false;
  if (!file->ok()) {
    *problem = write_problem(file->path(), file->error());
    return false;
  }
  report->keys = keys.size();
  report->links = glossary->links();
  report->unresolved = glossary->unresolved();
  return true;
}

}  // namespace navu::exporter
