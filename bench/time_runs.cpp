// SPDX-License-Identifier: MIT
// time_runs: runs benchmark commands side by side and prints a table.
//
//   time_runs [-r REPETITIONS] [-t TIMEOUT_SECONDS] [-b BUDGET_SECONDS] CASEFILE
//
// Every case is run once to warm the page cache and to check its output,
// then REPETITIONS times more, round-robin: each round runs every case once,
// starting one case further on than the round before, so that a noisy
// stretch of the machine spreads over all cases instead of hitting one.
// Before each timed sample, the files that the command's arguments and
// VAR=VALUE settings name (a folder: the files under it) are read through
// once, outside the timed span, so that every sample finds them cached.
// A run that takes longer than TIMEOUT_SECONDS is killed (SIGALRM); a case
// killed so is reported as timed out and not timed further. A case that has
// spent BUDGET_SECONDS in all (its warm-up run included) is left out of the
// rounds still to come once it has one timed run, so that a very slow case
// cannot stretch the whole run; a note under the table says so.
// Wall time comes from steady_clock around fork and wait4, peak memory from
// wait4's ru_maxrss. Standard output goes to a scratch file, emptied before
// every run (its lines are counted in the warm-up round); standard error goes
// to /dev/null once warm. Not /dev/null for standard output: GNU grep stops at
// its first match when its output is /dev/null, which is not the same work.
//
// CASEFILE holds one item per line, fields separated by tabs; blank lines
// and lines starting with '#' are skipped. Fields are taken byte for byte,
// so an argument can hold Shift_JIS; the table shows such bytes as \xHH
// inside $'...', the way bash reads them back.
//
//   case    NAME  GREP  WC  WORDS  [+loop=N]  [+rg=NAME]  [VAR=VALUE...]  PROGRAM  [ARG...]
//   target  TEXT  CASE  time|rss  REFERENCE  LIMIT
//   section TEXT
//   note    TEXT
//
// GREP and WC name the cases whose medians are the units of the "x grep"
// and "x wc -l" columns ("-" for none). WORDS is the number of words the
// command looks up; above 1 a per-word line follows the table. With
// +loop=N every timed sample runs the command N times in a row and counts
// the mean, for commands too short to time one by one; +rg=NAME names the
// case whose median is the unit of the "x rg" column. A time target
// compares medians: CASE / REFERENCE <= LIMIT. An rss target compares
// peaks: |CASE - REFERENCE| <= LIMIT KiB, or, with "-" for REFERENCE, the
// case's own peak: CASE <= LIMIT KiB. A section line heads the cases or
// targets that follow it; note lines are printed above the table. Targets
// are reported, never turned into the exit status: it is 0 whenever the
// table could be printed.
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Case {
  std::string name;
  std::string grep;  // unit of the "x grep" column, or empty
  std::string wc;    // unit of the "x wc -l" column, or empty
  std::string rg;    // unit of the "x rg" column, or empty
  int words = 1;
  int loop = 1;                   // runs per timed sample
  std::string section;            // heading printed above the case
  std::vector<std::string> env;   // VAR=VALUE, set in the child
  std::vector<std::string> argv;  // program and arguments
  // Results.
  bool failed = false;
  std::string failure;
  int exit_code = 0;
  long output_lines = 0;
  std::vector<double> ms;
  long peak_kib = 0;
  double spent_ms = 0;   // all its runs so far, warm-up included
  bool capped = false;   // left out of later rounds: over the time budget
};

struct Target {
  std::string text;
  std::string name;
  bool rss = false;
  std::string reference;
  double limit = 0;
  std::string section;
};

std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    std::size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return fields;
}

bool is_assignment(const std::string& field) {
  std::size_t eq = field.find('=');
  if (eq == std::string::npos || eq == 0) return false;
  for (std::size_t i = 0; i < eq; ++i) {
    char c = field[i];
    if (!(c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
          (i > 0 && c >= '0' && c <= '9'))) {
      return false;
    }
  }
  return true;
}

bool read_case_file(const char* path, std::vector<Case>* cases, std::vector<Target>* targets,
                    std::vector<std::string>* notes) {
  std::FILE* f = std::fopen(path, "r");
  if (f == nullptr) {
    std::fprintf(stderr, "time_runs: cannot open %s: %s\n", path, std::strerror(errno));
    return false;
  }
  std::string line;
  std::string section;  // waits for the next case or target
  int number = 0;
  bool ok = true;
  for (int c = 0; ok && c != EOF;) {
    line.clear();
    while ((c = std::fgetc(f)) != EOF && c != '\n') line.push_back(static_cast<char>(c));
    ++number;
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields = split_tabs(line);
    if (fields[0] == "case" && fields.size() >= 6) {
      Case k;
      k.name = fields[1];
      if (fields[2] != "-") k.grep = fields[2];
      if (fields[3] != "-") k.wc = fields[3];
      k.words = std::max(1, std::atoi(fields[4].c_str()));
      std::size_t i = 5;
      for (; i < fields.size() && fields[i].starts_with('+'); ++i) {
        if (fields[i].starts_with("+loop=")) {
          k.loop = std::max(1, std::atoi(fields[i].c_str() + 6));
        } else if (fields[i].starts_with("+rg=")) {
          k.rg = fields[i].substr(4);
        } else {
          ok = false;
        }
      }
      while (i < fields.size() && is_assignment(fields[i])) k.env.push_back(fields[i++]);
      k.argv.assign(fields.begin() + static_cast<long>(i), fields.end());
      if (k.argv.empty()) ok = false;
      k.section = section;
      section.clear();
      cases->push_back(k);
    } else if (fields[0] == "target" && fields.size() == 6 &&
               (fields[3] == "time" || fields[3] == "rss")) {
      targets->push_back({fields[1], fields[2], fields[3] == "rss", fields[4],
                          std::atof(fields[5].c_str()), section});
      section.clear();
    } else if (fields[0] == "section" && fields.size() == 2) {
      section = fields[1];
    } else if (fields[0] == "note" && fields.size() <= 2) {
      notes->push_back(fields.size() == 2 ? fields[1] : "");
    } else {
      ok = false;
    }
    if (!ok) std::fprintf(stderr, "time_runs: %s:%d: cannot read this line\n", path, number);
  }
  std::fclose(f);
  return ok;
}

// Quotes a word the way a shell user would type it. Bytes outside printable
// ASCII (Shift_JIS words) are written as \xHH in bash's $'...', so that the
// table stays readable text and the command can be pasted back; so is the
// byte after a Shift_JIS lead byte, to keep each character's two bytes
// together.
std::string shell_word(const std::string& word) {
  bool plain = !word.empty();
  bool printable = true;
  for (char c : word) {
    auto u = static_cast<unsigned char>(c);
    if (!(std::isalnum(u) || std::strchr("_/.=:,+-%@", c))) plain = false;
    if (u < 0x20 || u >= 0x7F) printable = false;
  }
  if (plain) return word;
  if (printable) {
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
  }
  std::string quoted = "$'";
  bool trail = false;  // the byte before was an escaped lead byte
  for (char c : word) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7F || trail) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      quoted += hex;
      trail = !trail && ((u >= 0x81 && u <= 0x9F) || (u >= 0xE0 && u <= 0xFC));
    } else if (c == '\'' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string command_text(const Case& k) {
  std::string text;
  for (const std::string& e : k.env) text += shell_word(e) + " ";
  for (const std::string& a : k.argv) text += shell_word(a) + " ";
  if (!text.empty()) text.pop_back();
  return text;
}

struct Outcome {
  double ms = 0;
  long peak_kib = 0;
  int status = 0;  // as wait4 gives it
};

// Runs one case to its end with standard output on `out`, standard error
// on `err` (-1 leaves it alone).
bool run_once(const Case& k, int out, int err, unsigned timeout, Outcome* outcome) {
  std::vector<char*> argv;
  for (const std::string& a : k.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    dup2(out, 1);
    if (err >= 0) dup2(err, 2);
    for (const std::string& e : k.env) putenv(const_cast<char*>(e.c_str()));
    // The alarm outlives exec: a command that hangs dies of SIGALRM.
    alarm(timeout);
    execvp(argv[0], argv.data());
    std::fprintf(stderr, "time_runs: cannot run %s: %s\n", argv[0], std::strerror(errno));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) return false;
  }
  auto end = std::chrono::steady_clock::now();
  outcome->ms = std::chrono::duration<double, std::milli>(end - start).count();
  outcome->peak_kib = usage.ru_maxrss;  // KiB on Linux
  outcome->status = status;
  return true;
}

// Reads a regular file through, or every regular file under a folder, so
// that its pages are in the page cache. Some machines give cached pages
// back to their host on their own, a few percent a minute even when
// nothing else wants the memory: without this, a timed run would read part
// of a dictionary from the disk, more the longer since the case last ran.
// Done for every command alike, outside the timed span.
void read_through(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  static char block[1 << 20];
  while (read(fd, block, sizeof block) > 0) {
  }
  close(fd);
}

int read_through_regular(const char* path, const struct stat* info, int kind, struct FTW*) {
  if (kind == FTW_F && S_ISREG(info->st_mode)) read_through(path);
  return 0;
}

void warm_files(const Case& k) {
  auto warm = [](const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return;
    if (S_ISREG(info.st_mode)) {
      read_through(path.c_str());
    } else if (S_ISDIR(info.st_mode)) {
      nftw(path.c_str(), read_through_regular, 16, FTW_PHYS);
    }
  };
  for (std::size_t i = 1; i < k.argv.size(); ++i) warm(k.argv[i]);
  for (const std::string& e : k.env) {
    const std::size_t eq = e.find('=');
    if (eq != std::string::npos) warm(e.substr(eq + 1));
  }
}

long count_lines(int fd) {
  long lines = 0;
  char block[1 << 16];
  lseek(fd, 0, SEEK_SET);
  for (;;) {
    ssize_t n = read(fd, block, sizeof block);
    if (n <= 0) break;
    lines += std::count(block, block + n, '\n');
  }
  return lines;
}

std::string timed_out(unsigned timeout) {
  return "timed out (over " + std::to_string(timeout) + " s)";
}

// The warm-up run: also checks that the command runs at all.
void warm_up(Case* k, unsigned timeout) {
  std::FILE* scratch = std::tmpfile();
  if (scratch == nullptr) {
    k->failed = true;
    k->failure = "no scratch file";
    return;
  }
  Outcome o;
  bool ran = run_once(*k, fileno(scratch), -1, timeout, &o);
  k->spent_ms += o.ms;
  if (!ran) {
    k->failed = true;
    k->failure = std::string("fork or wait failed: ") + std::strerror(errno);
  } else if (WIFSIGNALED(o.status)) {
    k->failed = true;
    k->failure = WTERMSIG(o.status) == SIGALRM
                     ? timed_out(timeout)
                     : std::string("killed by signal ") + std::to_string(WTERMSIG(o.status));
  } else if (WEXITSTATUS(o.status) == 127) {
    k->failed = true;
    k->failure = "could not be started";
  } else {
    k->exit_code = WEXITSTATUS(o.status);
    k->output_lines = count_lines(fileno(scratch));
  }
  std::fclose(scratch);
}

double median(std::vector<double> v) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  std::size_t m = v.size() / 2;
  return v.size() % 2 == 1 ? v[m] : (v[m - 1] + v[m]) / 2;
}

const Case* find_case(const std::vector<Case>& cases, const std::string& name) {
  for (const Case& k : cases) {
    if (k.name == name && !k.failed && !k.ms.empty()) return &k;
  }
  return nullptr;
}

std::string format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// Prints rows of cells as left-aligned columns, numbers right-aligned. A
// row of one cell is a section heading, printed as it is.
void print_columns(const std::vector<std::vector<std::string>>& rows,
                   const std::vector<bool>& right) {
  std::vector<std::size_t> width(rows[0].size(), 0);
  for (const auto& row : rows) {
    if (row.size() == 1) continue;
    for (std::size_t i = 0; i < row.size(); ++i) width[i] = std::max(width[i], row[i].size());
  }
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (rows[r].size() == 1) {
      std::printf("%s== %s\n", r > 1 ? "\n" : "", rows[r][0].c_str());
      continue;
    }
    std::string line;
    for (std::size_t i = 0; i < rows[r].size(); ++i) {
      std::string cell = rows[r][i];
      std::string pad(width[i] - cell.size(), ' ');
      line += right[i] ? pad + cell : cell + pad;
      if (i + 1 < rows[r].size()) line += "  ";
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    std::printf("%s\n", line.c_str());
    if (r == 0) {
      std::size_t total = 0;
      for (std::size_t w : width) total += w + 2;
      std::printf("%s\n", std::string(total - 2, '-').c_str());
    }
  }
}

void print_table(const std::vector<Case>& cases, int repetitions, unsigned budget) {
  std::vector<std::vector<std::string>> rows;
  rows.push_back({"case", "command", "median ms", "min-max ms", "peak RSS KiB", "x grep",
                  "x rg", "x wc -l", "stdout lines"});
  for (const Case& k : cases) {
    if (!k.section.empty()) rows.push_back({k.section});
    std::vector<std::string> row = {k.name, command_text(k)};
    if (k.failed || k.ms.empty()) {
      row.insert(row.end(),
                 {"-", "-", "-", "-", "-", "-", k.failure.empty() ? "not run" : k.failure});
      rows.push_back(row);
      continue;
    }
    double m = median(k.ms);
    auto [lo, hi] = std::minmax_element(k.ms.begin(), k.ms.end());
    row.push_back(format("%.1f", m));
    row.push_back(format("%.0f", *lo) + "-" + format("%.0f", *hi));
    row.push_back(std::to_string(k.peak_kib));
    const Case* grep = k.grep.empty() ? nullptr : find_case(cases, k.grep);
    row.push_back(grep != nullptr ? format("%.2f", m / median(grep->ms)) : "");
    const Case* rg = k.rg.empty() ? nullptr : find_case(cases, k.rg);
    row.push_back(rg != nullptr ? format("%.2f", m / median(rg->ms)) : "");
    const Case* wc = k.wc.empty() ? nullptr : find_case(cases, k.wc);
    row.push_back(wc != nullptr ? format("%.2f", m / median(wc->ms)) : "");
    std::string out = std::to_string(k.output_lines);
    if (k.exit_code != 0) out += " (exit " + std::to_string(k.exit_code) + ")";
    row.push_back(out);
    rows.push_back(row);
  }
  print_columns(rows, {false, false, true, true, true, true, true, true, true});

  for (const Case& k : cases) {
    if (k.words <= 1 || k.failed || k.ms.empty()) continue;
    double per_word = median(k.ms) / k.words;
    std::printf("\n%s: %d words, %.1f ms per word", k.name.c_str(), k.words, per_word);
    const Case* grep = k.grep.empty() ? nullptr : find_case(cases, k.grep);
    if (grep != nullptr) {
      std::printf(", %.2fx %s per word (the whole run against %d runs of %s)",
                  per_word / median(grep->ms), grep->name.c_str(), k.words, grep->name.c_str());
    }
    std::printf("\n");
  }

  bool first = true;
  for (const Case& k : cases) {
    if (k.loop > 1) {
      std::printf("%s%s: each timed sample is the mean of %d runs in a row\n",
                  first ? "\n" : "", k.name.c_str(), k.loop);
      first = false;
    }
  }
  for (const Case& k : cases) {
    if (k.capped && !k.failed) {
      std::printf("%s%s: %zu timed runs, not %d: it used up its %u s\n", first ? "\n" : "",
                  k.name.c_str(), k.ms.size(), repetitions, budget);
      first = false;
    }
  }
}

void print_targets(const std::vector<Case>& cases, const std::vector<Target>& targets) {
  if (targets.empty()) return;
  std::vector<std::vector<std::string>> rows;
  rows.push_back({"target", "measured", "limit", "verdict"});
  for (const Target& t : targets) {
    if (!t.section.empty()) rows.push_back({t.section});
    const Case* k = find_case(cases, t.name);
    const bool absolute = t.rss && t.reference == "-";
    const Case* ref = absolute ? k : find_case(cases, t.reference);
    if (k == nullptr || ref == nullptr) {
      rows.push_back({t.text, "-", "", "not measured"});
      continue;
    }
    double value = 0;
    std::string measured, limit;
    if (absolute) {
      value = static_cast<double>(k->peak_kib);
      measured = format("%.0f KiB", value);
      limit = format("<= %.0f KiB", t.limit);
    } else if (t.rss) {
      value = std::fabs(static_cast<double>(k->peak_kib - ref->peak_kib));
      measured = format("%.0f KiB", value);
      limit = format("<= %.0f KiB", t.limit);
    } else {
      value = median(k->ms) / median(ref->ms);
      measured = format("%.2fx", value);
      limit = format("<= %.2fx", t.limit);
    }
    rows.push_back({t.text, measured, limit, value <= t.limit ? "met" : "MISSED"});
  }
  std::printf("\n");
  print_columns(rows, {false, true, true, false});
}

}  // namespace

int main(int argc, char** argv) {
  int repetitions = 7;
  unsigned timeout = 300;
  unsigned budget = 0;  // seconds per case; 0: none
  bool usage = false;
  int opt;
  while ((opt = getopt(argc, argv, "r:t:b:")) != -1) {
    if (opt == 'r') {
      repetitions = std::max(1, std::atoi(optarg));
    } else if (opt == 't') {
      timeout = static_cast<unsigned>(std::max(1, std::atoi(optarg)));
    } else if (opt == 'b') {
      budget = static_cast<unsigned>(std::max(0, std::atoi(optarg)));
    } else {
      usage = true;
    }
  }
  if (usage || optind != argc - 1) {
    std::fprintf(stderr,
                 "usage: time_runs [-r REPETITIONS] [-t TIMEOUT_SECONDS] [-b BUDGET_SECONDS] "
                 "CASEFILE\n");
    return 2;
  }
  std::vector<Case> cases;
  std::vector<Target> targets;
  std::vector<std::string> notes;
  if (!read_case_file(argv[optind], &cases, &targets, &notes)) return 2;
  if (cases.empty()) {
    std::fprintf(stderr, "time_runs: no cases in %s\n", argv[optind]);
    return 2;
  }
  int null_fd = open("/dev/null", O_WRONLY);
  if (null_fd < 0) {
    std::fprintf(stderr, "time_runs: cannot open /dev/null: %s\n", std::strerror(errno));
    return 1;
  }

  auto start = std::chrono::steady_clock::now();
  std::fprintf(stderr, "time_runs: warming up\n");
  for (Case& k : cases) {
    warm_up(&k, timeout);
    if (k.failed) std::fprintf(stderr, "time_runs: %s: %s\n", k.name.c_str(), k.failure.c_str());
  }
  int n = static_cast<int>(cases.size());
  for (int round = 0; round < repetitions; ++round) {
    std::fprintf(stderr, "time_runs: round %d of %d\n", round + 1, repetitions);
    for (int i = 0; i < n; ++i) {
      Case& k = cases[(i + round) % n];
      if (k.failed) continue;
      if (budget > 0 && !k.ms.empty() && k.spent_ms >= budget * 1000.0) {
        k.capped = true;
        continue;
      }
      warm_files(k);
      double total_ms = 0;
      for (int run = 0; run < k.loop && !k.failed; ++run) {
        Outcome o;
        std::FILE* scratch = std::tmpfile();
        bool ran = scratch != nullptr && run_once(k, fileno(scratch), null_fd, timeout, &o);
        if (scratch != nullptr) std::fclose(scratch);
        if (!ran || WIFSIGNALED(o.status)) {
          k.failed = true;
          k.failure = ran && WTERMSIG(o.status) == SIGALRM ? timed_out(timeout) + " while timed"
                                                           : "failed while timed";
          break;
        }
        total_ms += o.ms;
        k.spent_ms += o.ms;
        k.peak_kib = std::max(k.peak_kib, o.peak_kib);
      }
      if (!k.failed) k.ms.push_back(total_ms / k.loop);
    }
  }
  close(null_fd);
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  for (const std::string& note : notes) std::printf("%s\n", note.c_str());
  if (!notes.empty()) std::printf("\n");
  std::printf("%d interleaved repetitions after one warm-up run; wall time is the median,\n"
              "peak RSS the largest ru_maxrss of the timed runs.\n\n",
              repetitions);
  print_table(cases, repetitions, budget);
  print_targets(cases, targets);
  std::printf("\nTiming took %.0f s (warm-up and %d rounds).\n", seconds, repetitions);
  return 0;
}
