// Reads a DOT file with Graphviz itself, so tests check that a graph the
// program writes is valid DOT and names the nodes and edges they expect,
// rather than comparing text alone. Graphviz (dot and gvpr) is installed by
// scripts/setup.sh.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

struct GraphvizReading {
  bool accepted = false;      // dot -Tcanon exited 0 and printed nothing
  std::string messages;       // what dot printed (errors, warnings)
  std::set<std::string> nodes;  // node names as Graphviz read them
  // Edges as (tail, head), sorted; an edge given twice is listed twice.
  std::vector<std::pair<std::string, std::string>> edges;
};

// Runs dot -Tcanon on the file (writing the canonical form next to it) and
// lists the nodes and edges of that canonical form with gvpr.
GraphvizReading readWithGraphviz(const std::string& dotFile);
