// The layout graph: which links become lines of the DOT file, the quoting of
// node IDs, and that Graphviz reads every graph written.
#include <gtest/gtest.h>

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

TEST_F(LayoutGraph, ConnectionsFromDataAloneGiveAnEmptyGraph) {
  EXPECT_EQ(graphOf(model("integrator", "A"),
                    "<connection sourcedata=\"obs\" destobj=\"A\" destport=\"in\"/>\n"
                    "<connection sourcedata=\"obs\" destdata=\"sim\"/>\n"),
            "digraph layout {\n}\n");
  GraphvizReading graph = readWithGraphviz("graph.dot");
  ASSERT_TRUE(graph.accepted) << graph.messages;
  EXPECT_TRUE(graph.nodes.empty());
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

}  // namespace
