// SPDX-License-Identifier: MIT
#include "navu-export/run.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "navu-export/command_line.h"
#include "navu-export/dictd_writer.h"
#include "navu-export/export_report.h"
#include "navu-export/glossary.h"
#include "navu-export/output_files.h"
#include "navu-export/progress.h"
#include "navu-export/stardict_writer.h"
#include "navu-export/yomitan_writer.h"
#include "platform/version.h"

namespace navu::exporter {
namespace {

// Notes of one kind shown at most this often; the rest are counted.
constexpr std::size_t kNotesShown = 5;

// Borrowed pointers that the helpers below share. run_navu_export() owns the options or receives
// the rest, so a Run must not outlive that call.
struct Run {
  const ExportOptions* options;
  const ExportEnvironment* environment;
  TextWriter* out;
  TextWriter* err;

  // Flushes after each message, since the progress bar writes to the same err writer and the two
  // must come out in order.
  void message(const std::string& text) {
    write_bytes(err, std::string(kProgramName) + ": " + text + "\n");
    flush_writer(err);
  }
};

// realpath() succeeds only for a path that exists, so call this for a file already in place;
// otherwise the path comes back as it was given.
std::string absolute(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) != nullptr) return resolved;
  return path;
}

bool ends_with_zip(const std::string& path) {
  // The name must be longer than the suffix: "a.ZIP" counts, while a bare ".zip" is taken as a
  // folder name.
  return path.size() > 4 && ascii_lower(path.substr(path.size() - 4)) == ".zip";
}

// Where one dictionary's files go.
struct Target {
  std::string folder;
  std::vector<std::string> make;  // folders made when missing
  std::string base;               // the files' base name
  std::string zip;                // yomitan: the zip's name
};

// Turns --output into folders and names; an empty one means the current folder. For StarDict,
// output "out" and name "x" give the folder "out/x", with "out" listed before it in make because
// the parent has to exist first.
Target target_for(const ExportOptions& options, const std::string& name) {
  Target target;
  const std::string output = options.output.empty() ? "." : options.output;
  target.base = name;
  target.zip = name + ".zip";
  if (options.format == Format::kStarDict) {
    target.folder = output + "/" + name;
    target.make = {output, target.folder};
  } else if (options.format == Format::kYomitan && ends_with_zip(output)) {
    // The zip itself, in a folder that exists.
    const std::size_t slash = output.rfind('/');
    // "a/b.zip" gives the folder "a", "b.zip" gives ".", and "/b.zip" keeps the slash and gives
    // "/" instead of an empty folder.
    target.folder = slash == std::string::npos ? "." : output.substr(0, slash == 0 ? 1 : slash);
    target.zip = output.substr(slash == std::string::npos ? 0 : slash + 1);
  } else {
    target.folder = output;
    target.make = {output};
  }
  return target;
}

void show_notes(Run* run, const ExportReport& report) {
  if (run->options->quiet) return;
  std::size_t shown = 0;
  for (const Shortened& item : report.shortened) {
    // The old count is compared, so five items are shown and the sixth ends the loop. With seven
    // items the line after the loop says 2 more.
    if (shown++ == kNotesShown) break;
    run->message(report.dictionary + ": " + item.what + " shortened to " +
                 std::to_string(item.to.size()) + " bytes: " + item.to);
  }
  if (report.shortened.size() > kNotesShown) {
    run->message(report.dictionary + ": " + std::to_string(report.shortened.size() - kNotesShown) +
                 " more shortened (--json lists them all)");
  }
  shown = 0;
  for (const LeftOut& item : report.left_out) {
    if (shown++ == kNotesShown) break;
    run->message(report.dictionary + ": left out " + item.headword + ": " + item.reason);
  }
  if (report.left_out.size() > kNotesShown) {
    run->message(report.dictionary + ": " + std::to_string(report.left_out.size() - kNotesShown) +
                 " more left out (--json lists them all)");
  }
}

// Exports one dictionary: prepares the output names, opens the glossary, runs the format's writer,
// commits the set and then reports. Returns false after showing a message on any failure, which
// lets the caller go on with the next dictionary.
bool export_one(Run* run, const std::string& file) {
  const ExportOptions& options = *run->options;
  const std::string name = dictionary_name(file);
  const Target target = target_for(options, name);
  ExportReport report;
  report.dictionary = name;
  report.file = file;
  report.format = format_name(options.format);

  ProgressBar bar(run->environment->err_is_terminal && !options.quiet,
                  std::string(kProgramName) + ": " + name,
                  [run](std::string_view text) {
                    write_bytes(run->err, text);
                    flush_writer(run->err);
                  });
  std::string problem;
  OutputSet set(target.folder, target.make);
  const std::vector<std::string> names =
      options.format == Format::kStarDict ? stardict_file_names(target.base)
      : options.format == Format::kDictd  ? dictd_file_names(target.base)
                                          : std::vector<std::string>{target.zip};
  // Done before the dictionary is opened, so a refusal here costs no reading time.
  if (!set.prepare(names, options.force, &problem)) {
    run->message(problem);
    return false;
  }
  // The keys take about a fifth of the time, the articles the rest.
  Glossary glossary;
  std::string doubt;
  if (!glossary.open(file, options.encoding, &problem, &doubt,
                     [&](double done) { bar.update(0.2 * done); })) {
    // The bar leaves the cursor on its own line, so it is wiped before any message; otherwise the
    // text would run on from the bar. The same holds for each finish() below.
    bar.finish();
    // quiet drops the doubt but not the problem, which is the reason for the failure.
    if (!doubt.empty() && !options.quiet) run->message(file + ": " + doubt);
    run->message(problem);
    return false;
  }
  if (!doubt.empty() && !options.quiet) {
    bar.finish();
    run->message(file + ": " + doubt);
  }
  report.left_out = glossary.left_out();
  if (glossary.description_shortened()) {
    report.shortened.push_back({"description", "", glossary.description().substr(0, 80)});
  }
  WriteOptions write;
  write.name = target.base;
  write.compress = options.compress;
  write.threads = options.jobs;
  write.replace = options.force;
  write.html = options.html;
  write.url = options.url.empty() ? "file://" + absolute(file) : options.url;
  // Reading the keys fills the bar to 20% and writing takes it to 95%, leaving the rest for the
  // commit. Half the entries done gives 0.2 + 0.375 = 0.575, drawn as 57%.
  write.progress = [&](double done) { bar.update(0.2 + 0.75 * done); };
  bool written = false;
  switch (options.format) {
    case Format::kStarDict:
      written = write_stardict(&glossary, write, &set, &report, &problem);
      break;
    case Format::kDictd:
      written = write_dictd(&glossary, write, &set, &report, &problem);
      break;
    case Format::kYomitan:
      written = write_yomitan(&glossary, write, &set, target.zip, &report, &problem);
      break;
    case Format::kNone:
      break;
  }
  // commit() runs only when the writer succeeded; if either fails, the set is abandoned and
  // problem tells why.
  if (!written || !set.commit(&problem)) {
    bar.finish();
    set.abandon();
    run->message(problem);
    return false;
  }
  bar.finish();
  // names holds every file the format may write, such as both .dict.dz and .dict, so only those
  // found on disk after the commit go into the report.
  for (const std::string& written_name : names) {
    const std::string path = set.path_of(written_name);
    if (::access(path.c_str(), F_OK) == 0) report.files.push_back(path);
  }
  if (options.format == Format::kDictd) {
    // Relies on the order of dictd_file_names(): compressed data first, plain data second, index
    // third. A change of order there must be matched here. The paths are made absolute only now,
    // when the files are in place for realpath() to resolve.
    const std::string data = set.path_of(names[options.compress ? 0 : 1]);
    report.dictd_conf = "database " + name + " { data \"" + absolute(data) + "\" index \"" +
                        absolute(set.path_of(names[2])) + "\" }";
  }
  show_notes(run, report);
  // JSON takes precedence: with both options set, the dictd entry is not printed on a line of its
  // own.
  if (options.json) {
    write_bytes(run->out, report_as_json(report) + "\n");
  } else if (options.dictd_conf && !report.dictd_conf.empty()) {
    write_bytes(run->out, report.dictd_conf + "\n");
  }
  flush_writer(run->out);
  return true;
}

}  // namespace

// Reads the command line, then exports the named dictionaries one after another. One that is
// missing or fails sets trouble but does not stop the others, so the exit status can be
// kExitTrouble even though some files were written.
int run_navu_export(int argc, const char* const* argv, const ExportEnvironment& environment,
                    TextWriter* out, TextWriter* err) {
  ExportOptions options;
  std::string error;
  Run run{&options, &environment, out, err};
  switch (parse_export_command_line(argc, argv, &options, &error)) {
    case ExportCommand::kHelp:
      write_bytes(out, export_usage_text());
      return kExitWritten;
    case ExportCommand::kVersion:
      write_bytes(out, std::string(kProgramName) + " " + kVersion + "\n");
      return kExitWritten;
    case ExportCommand::kError:
      run.message(error);
      return kExitTrouble;
    case ExportCommand::kExport:
      break;
  }
  // Each dictionary would get the same target zip, so this is refused before anything is written.
  if (options.format == Format::kYomitan && ends_with_zip(options.output) &&
      options.names.size() > 1) {
    run.message("--output names one zip, but " + std::to_string(options.names.size()) +
                " dictionaries are to be exported: name a folder instead");
    return kExitTrouble;
  }
  const std::vector<std::string> path = dictionary_path(environment.path);
  bool trouble = false;
  for (const std::string& name : options.names) {
    const Location location = locate_dictionary(path, name);
    if (!location.found) {
      run.message(describe_not_found(name, location));
      trouble = true;
      continue;
    }
    if (!export_one(&run, location.file)) trouble = true;
  }
  return trouble ? kExitTrouble : kExitWritten;
}

}  // namespace navu::exporter
