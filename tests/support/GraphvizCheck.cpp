/*
 * Finds dot and gvpr on PATH, has dot rewrite the file in canonical form next to it, then has gvpr
 * print one tagged line per node and per edge of that form, and parses those lines into a
 * GraphvizReading. The listing step runs only when dot accepted the file without printing
 * anything.
 */
#include "support/GraphvizCheck.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <sys/stat.h>

#include "support/ProgramRun.h"

namespace {

// The tool's path from PATH ("" when it is not there); runProgram needs one.
std::string findTool(const std::string& name) {
  const char* path = getenv("PATH");
  // Without PATH set, the usual system directories are searched instead.
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty PATH entry, as in "a::b", stands for the current directory.
    const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
    struct stat info;
    // Only regular files the owner may execute count, so a directory or plain file named dot is
    // passed over.
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IXUSR)) {
      return candidate;
    }
  }
  return "";
}

}  // namespace

GraphvizReading readWithGraphviz(const std::string& dotFile) {
  GraphvizReading reading;
  const std::string dot = findTool("dot");
  const std::string gvpr = findTool("gvpr");
  if (dot.empty() || gvpr.empty()) {
    reading.messages = "Graphviz (dot, gvpr) is not installed; run scripts/setup.sh";
    return reading;
  }
  const std::string canon = dotFile + ".canon";
  ProgramResult parsed = runProgram(dot, {"-Tcanon", "-o", canon, dotFile});
  reading.messages = parsed.output;
  // Any output, even a warning with exit status 0, counts as rejection.
  reading.accepted = parsed.status == 0 && parsed.output.empty();
  if (!reading.accepted) return reading;

  // One line per node and per edge; a tab separates tail from head (names
  // never hold one in these tests).
  ProgramResult listed = runProgram(
      gvpr, {"N{print(\"N\\t\", name)} E{print(\"E\\t\", tail.name, \"\\t\", head.name)}", canon});
  std::istringstream lines(listed.output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("N\t", 0) == 0) {
      reading.nodes.insert(line.substr(2));
    } else if (line.rfind("E\t", 0) == 0) {
      const size_t tab = line.find('\t', 2);
      // For "E\ta\tb" the second tab is at index 3, giving tail "a" (from index 2, length 1) and
      // head "b" (from index 4).
      reading.edges.emplace_back(line.substr(2, tab - 2), line.substr(tab + 1));
    }
  }
  // Sorting makes the result independent of the order gvpr printed in; duplicates stay side by
  // side.
  std::sort(reading.edges.begin(), reading.edges.end());
  return reading;
}
