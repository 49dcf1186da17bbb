// The layout graph: which links become lines of the DOT file, the quoting of
// node IDs, and that Graphviz reads every graph written.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "layout/kOSModelLayout.h"
#include "support/GraphvizCheck.h"
#include "support/StdoutCapture.h"
#include "support/TempDirTest.h"

namespace {

class LayoutGraph : public TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    installPlugins({"integrator", "passthrough"});
    writeFile("data.txt", "time obs obs2\n0 0 0\n1 1 2\n");
  }

  void TearDown() override {
    {
      StdoutCapture quiet;
      layout_.reset();
    }
    TempDirTest::TearDown();
  }

  // A layout of the given models, connections and comparisons over data.txt
  // with the extra columns sim and sim2; returns the graph it writes.
  std::string graphOf(const std::string& models, const std::string& connections,
                      const std::string& comparisons = "") {
    writeFile("layout.xml",
              "<?xml version=\"1.0\"?>\n<layout version=\"0.2\">\n" + models +
                  "<data src=\"data.txt\" timecol=\"time\"><column>sim</column>"
                  "<column>sim2</column></data>\n"
                  "<parameters><parameter name=\"area\" value=\"1\"/></parameters>\n" +
                  connections + comparisons + "</layout>\n");
    {
      StdoutCapture quiet;
      layout_.reset(new kOSModelLayout("layout.xml"));
      layout_->saveLayoutGraph("graph.dot");
    }
    return readFile("graph.dot");
  }

  static std::string model(const std::string& type, const std::string& id) {
    return "<model type=\"" + type + "\" id=\"" + id + "\"/>\n";
  }
  static std::string modelToModel(const std::string& from, const std::string& to) {
    return "<connection sourceobj=\"" + from + "\" sourceport=\"y\" destobj=\"" + to +
           "\" destport=\"in\"/>\n";
  }
  static std::string modelToData(const std::string& from, const std::string& port,
                                 const std::string& column) {
    return "<connection sourceobj=\"" + from + "\" sourceport=\"" + port + "\" destdata=\"" +
           column + "\"/>\n";
  }
  static std::string compare(const std::string& modelled, const std::string& measured) {
    return "<evaluation method=\"NS\"><compare modelled=\"" + modelled + "\" measured=\"" +
           measured + "\"/></evaluation>\n";
  }

  std::unique_ptr<kOSModelLayout> layout_;
};

using Edges = std::vector<std::pair<std::string, std::string>>;

// The four lines of a model output written into a compared column.
std::string comparedOutput(const std::string& id, const std::string& column,
                           const std::string& measured) {
  return "\t\"" + column + "\" [shape=diamond];\n" +
         "\t\"" + measured + "\" [shape=diamond];\n" +
         "\t\"" + id + "\" -> \"" + column + "\";\n" +
         "\t\"" + column + "\":e -> \"" + measured + "\":w [dir=both color=\"red:blue\"];\n";
}

TEST_F(LayoutGraph, ConnectionsFromDataAloneGiveAnEmptyGraph) {
  EXPECT_EQ(graphOf(model("integrator", "A"),
                    "<connection sourcedata=\"obs\" destobj=\"A\" destport=\"in\"/>\n"
                    "<connection sourcedata=\"obs\" destdata=\"sim\"/>\n"),
            "digraph layout {\n}\n");
  GraphvizReading graph = readWithGraphviz("graph.dot");
  ASSERT_TRUE(graph.accepted) << graph.messages;
  EXPECT_TRUE(graph.nodes.empty());
}

TEST_F(LayoutGraph, EveryModelToModelLinkIsOneEdge) {
  // Two different links between the same models (an equal link would be
  // refused as a repetition).
  EXPECT_EQ(graphOf(model("integrator", "A") + model("integrator", "B"),
                    modelToModel("A", "B") +
                        "<connection sourceobj=\"A\" sourceport=\"y\" destobj=\"B\" "
                        "destport=\"in\" proportion=\"0.5\"/>\n"),
            "digraph layout {\n\t\"A\" -> \"B\";\n\t\"A\" -> \"B\";\n}\n");
  GraphvizReading graph = readWithGraphviz("graph.dot");
  ASSERT_TRUE(graph.accepted) << graph.messages;
  EXPECT_EQ(graph.edges, (Edges{{"A", "B"}, {"A", "B"}}));
}

TEST_F(LayoutGraph, AComparedOutputIsDrawnWithItsMeasuredColumn) {
  const std::string graphText =
      graphOf(model("integrator", "A"),
              modelToData("A", "y", "sim") + modelToData("A", "y", "sim2"),
              compare("sim", "obs"));
  // sim2 takes part in no comparison and gives no line.
  // The lines in full once; the other tests build them with comparedOutput.
  EXPECT_EQ(graphText,
            "digraph layout {\n"
            "\t\"sim\" [shape=diamond];\n"
            "\t\"obs\" [shape=diamond];\n"
            "\t\"A\" -> \"sim\";\n"
            "\t\"sim\":e -> \"obs\":w [dir=both color=\"red:blue\"];\n"
            "}\n");
  EXPECT_EQ(graphText, "digraph layout {\n" + comparedOutput("A", "sim", "obs") + "}\n");
  GraphvizReading graph = readWithGraphviz("graph.dot");
  ASSERT_TRUE(graph.accepted) << graph.messages;
  EXPECT_EQ(graph.nodes, (std::set<std::string>{"A", "sim", "obs"}));
  EXPECT_EQ(graph.edges, (Edges{{"A", "sim"}, {"sim", "obs"}}));
}

TEST_F(LayoutGraph, AColumnReachedTwiceIsDeclaredTwice) {
  const std::string graphText =
      graphOf(model("integrator", "A") + model("integrator", "B"),
              modelToData("A", "y", "sim") + modelToData("B", "y", "sim"), compare("sim", "obs"));
  EXPECT_EQ(graphText, "digraph layout {\n" + comparedOutput("A", "sim", "obs") +
                           comparedOutput("B", "sim", "obs") + "}\n");
  GraphvizReading graph = readWithGraphviz("graph.dot");
  ASSERT_TRUE(graph.accepted) << graph.messages;
  EXPECT_EQ(graph.nodes, (std::set<std::string>{"A", "B", "sim", "obs"}));
}

TEST_F(LayoutGraph, EveryIdIsAQuotedString) {
  // A DOT keyword, an expression, the empty id, and the two characters that
  // a quoted string must escape.
  const std::string graphText = graphOf(
      model("integrator", "node") + model("integrator", "A-1") + model("integrator", "") +
          model("integrator", "say &quot;hi&quot;\\"),
      modelToModel("node", "A-1") + modelToModel("A-1", "") +
          modelToModel("", "say &quot;hi&quot;\\") +
          // The empty id draws no compared output.
          modelToData("", "y", "sim") + modelToData("A-1", "y", "sim2"),
      "<evaluation method=\"NS\"><compare modelled=\"sim\" measured=\"obs\"/>"
      "<compare modelled=\"sim2\" measured=\"obs2\"/></evaluation>\n");
  const std::string modelEdges =
      "\t\"node\" -> \"A-1\";\n"
      "\t\"A-1\" -> \"\";\n"
      "\t\"\" -> \"say \\\"hi\\\"\\\\\";\n";
  EXPECT_EQ(graphText,
            "digraph layout {\n" + modelEdges + comparedOutput("A-1", "sim2", "obs2") + "}\n");
  GraphvizReading graph = readWithGraphviz("graph.dot");
  ASSERT_TRUE(graph.accepted) << graph.messages;
  // Graphviz takes \" for a quotation mark and keeps other backslashes.
  EXPECT_EQ(graph.nodes,
            (std::set<std::string>{"node", "A-1", "", "say \"hi\"\\\\", "sim2", "obs2"}));
  EXPECT_EQ(graph.edges,
            (Edges{{"", "say \"hi\"\\\\"}, {"A-1", ""}, {"A-1", "sim2"}, {"node", "A-1"},
                   {"sim2", "obs2"}}));
}

TEST_F(LayoutGraph, AGraphThatCannotBeWrittenIsReported) {
  graphOf(model("integrator", "A") + model("integrator", "B"), modelToModel("A", "B"));
  for (const std::string file : {"nosuchdir/graph.dot", "/dev/full"}) {
    StdoutCapture capture;
    layout_->saveLayoutGraph(file);
    EXPECT_EQ(capture.release(),
              "[Error]: Could not open DOT file (\"" + file + "\") for writing.\n");
  }
  EXPECT_FALSE(fileExists("nosuchdir"));
}

// Every start writes the graph, and most find it as they left it: a file
// that holds the graph already is not touched (the same inode, the same
// modification time); any other content is replaced whole.
TEST_F(LayoutGraph, AGraphIsWrittenOnlyWhenItsTextChanged) {
  const std::string graphText =
      graphOf(model("integrator", "A") + model("integrator", "B"), modelToModel("A", "B"));
  struct stat before {};
  struct stat after {};
  ASSERT_EQ(stat("graph.dot", &before), 0);
  ASSERT_EQ(symlink("graph.dot", "link.dot"), 0);
  for (const char* file : {"graph.dot", "link.dot"}) {
    SCOPED_TRACE(file);
    StdoutCapture capture;
    layout_->saveLayoutGraph(file);
    EXPECT_EQ(capture.release(), "");
    ASSERT_EQ(stat("graph.dot", &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  }

  std::string changed = graphText;
  changed[changed.find("B")] = 'C';
  for (const std::string& content :
       {std::string(), graphText.substr(0, graphText.size() - 1), graphText + "\n", changed}) {
    SCOPED_TRACE(content);
    writeFile("graph.dot", content);
    ASSERT_EQ(stat("graph.dot", &before), 0);
    StdoutCapture capture;
    layout_->saveLayoutGraph("graph.dot");
    EXPECT_EQ(capture.release(), "");
    EXPECT_EQ(readFile("graph.dot"), graphText);
    ASSERT_EQ(stat("graph.dot", &after), 0);
    // Replaced by a new file, as every output is.
    EXPECT_NE(after.st_ino, before.st_ino);
  }
}

}  // namespace
