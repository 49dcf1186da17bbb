// The real program on a layout: the refusal of a layout that cannot run, the
// layout graph written after every load that can, and offline mode.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/GraphvizCheck.h"
#include "support/ProgramRun.h"
#include "support/TempDirTest.h"
#include "LayoutFixtures.h"

namespace {

using namespace layoutfixtures;

// Each test starts with the same four test plug-ins installed and kData written as data.txt. The
// fixture layouts read data.txt, so the tests never write it.
class ProgramOffline : public TempDirTest {
protected:
  void SetUp() override {
    TempDirTest::SetUp();
    installPlugins({"linear", "writer", "integrator", "passthrough"});
    writeFile("data.txt", kData);
  }

  // The size check comes first so that text.size() - tail.size() cannot wrap around as an unsigned
  // value. For example, text "ab" with tail "abc" returns false without calling compare. An empty
  // tail always matches.
  static bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
  }
};

// The refusal is the last line and no "Offline mode" banner appears, so the layout is turned down
// before offline mode starts. Neither the result table nor the layout graph is written.
TEST_F(ProgramOffline, ALayoutThatCannotRunIsRefused) {
  writeFile("layout.xml", kInvalidLayout);
  ProgramResult result = runLayoutrunner({"layout.xml", "RUN", "out.txt"});
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(endsWith(result.output, "Model setup is invalid to run.\n")) << result.output;
  EXPECT_EQ(result.output.find("Offline mode"), std::string::npos);
  EXPECT_FALSE(fileExists("out.txt"));
  EXPECT_FALSE(fileExists("model_layout.dot"));

  // A layout file that does not exist, given with no command at all, gets the same refusal and
  // status.
  ProgramResult missing = runLayoutrunner({"nosuch.xml"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(endsWith(missing.output, "Model setup is invalid to run.\n")) << missing.output;
}

// A runnable layout prints the offline banner, writes the requested table and the layout graph,
// and ends with the completion reply.
TEST_F(ProgramOffline, RunWritesTheResultTable) {
  writeFile("layout.xml", evaluableLayout());
  ProgramResult result = runLayoutrunner({"layout.xml", "RUN", "out.txt"});
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.output.find("*** Offline mode ***\n"), std::string::npos) << result.output;
  EXPECT_TRUE(endsWith(result.output, "\nResult: RUN completed.\n\n")) << result.output;
  // The header comes first, then one row per time. With the layout's own a=1, y_sim rises with
  // time: 0, 1, 2, 3. y_obs is the measured column copied from kData.
  EXPECT_EQ(readFile("out.txt"), "time\ty_obs\ty_sim\n0\t0\t0\n1\t1\t1\n2\t3\t2\n3\t3\t3\n");
  EXPECT_TRUE(fileExists("model_layout.dot"));
}

// An output path that names a file the command or the layout reads, however
// it is spelt, is refused: the input stays whole and the command fails, like
// any other output file that cannot be written.
TEST_F(ProgramOffline, OutputsNeverReplaceTheirInputs) {
  // The output is always the last word of the command. The input field names the file on disk that
  // must survive, which may be spelt differently, as "./data.txt" for data.txt.
  struct Case {
    std::vector<std::string> command;
    const char* input;  // the file named as the output
    const char* reply;
  };
  // The cases cover several ways a file is an input. It can be the layout itself, or the data file
  // under another spelling. It can be a parameter file also named as the output, or the file the
  // layout's parameters section reads. It can be the loaded plug-in library.
  const Case cases[] = {
      {{"RUN", "layout.xml"}, "layout.xml", "RUN failed."},
      {{"RUN", "./data.txt"}, "data.txt", "RUN failed."},
      {{"RUN", "p.txt", "p.txt"}, "p.txt", "RUN failed."},
      {{"RUN", "params.txt"}, "params.txt", "RUN failed."},
      {{"RUN_VESTRA", "p_tab.txt", "./p_tab.txt"}, "p_tab.txt", "RUN_VESTRA failed."},
      {{"CAL", "p.txt", "data.txt"}, "data.txt", "CAL failed."},
      {{"CAL", "layout.xml"}, "layout.xml", "CAL failed."},
      // The program runs the plug-in's code: emptying it would also crash it.
      {{"RUN", "models/libtestplugin_linear.so"}, "models/libtestplugin_linear.so",
       "RUN failed."},
  };
  // The parameters section reads params.txt.
  std::string layout = evaluableLayout();
  // The inline parameters block is swapped for one that reads params.txt, so that params.txt
  // becomes an input of the layout. The searched text must match the fixture exactly: otherwise
  // find returns npos and replace throws std::out_of_range.
  const std::string declared = "    <parameter name=\"a\" value=\"1\" min=\"0\" max=\"10\"/>\n";
  layout.replace(layout.find("  <parameters>\n" + declared + "  </parameters>\n"),
                 std::string("  <parameters>\n" + declared + "  </parameters>\n").size(),
                 "  <parameters src=\"params.txt\"/>\n");
  // All input files are rewritten before each case, so one case's outcome cannot leak into the
  // next.
  for (const Case& c : cases) {
    std::vector<std::string> args{"layout.xml"};
    args.insert(args.end(), c.command.begin(), c.command.end());
    // The trace names the output argument as it was typed.
    SCOPED_TRACE(args.back());
    writeFile("layout.xml", layout);
    writeFile("p.txt", "a: 2\n");
    writeFile("p_tab.txt", "a\t2\n");  // RUN_VESTRA's tab form
    writeFile("params.txt", "a: 1\n");
    // The file is snapshotted before the run, so any change to it, even a partial one, is caught.
    const std::string before = readFile(c.input);
    ProgramResult result = runLayoutrunner(args);
    EXPECT_EQ(result.status, 1);
    // The error quotes the output exactly as typed, for example "./p_tab.txt" rather than
    // p_tab.txt.
    EXPECT_NE(result.output.find("[Error]: \"" + c.command.back() +
                                 "\" is an input file and is not overwritten.\n"),
              std::string::npos)
        << result.output;
    EXPECT_TRUE(endsWith(result.output, std::string("\nResult: ") + c.reply + "\n\n"))
        << result.output;
    EXPECT_EQ(readFile(c.input), before);
    // data.txt must stay whole in every case, not only in the case that names it.
    EXPECT_EQ(readFile("data.txt"), kData);
  }

  // Parameters may replace the parameter file they started from.
  writeFile("layout.xml", evaluableLayout());
  // This is the one allowed overlap: CAL may write the calibrated values over the parameter file
  // it started from. The content changes but keeps the "name: value" form.
  writeFile("p.txt", "a: 2\n");
  ProgramResult calibrated = runLayoutrunner({"layout.xml", "CAL", "p.txt", "p.txt"});
  EXPECT_EQ(calibrated.output.find("is an input file"), std::string::npos) << calibrated.output;
  EXPECT_NE(readFile("p.txt"), "a: 2\n");
  EXPECT_EQ(readFile("p.txt").compare(0, 3, "a: "), 0) << readFile("p.txt");

  // A layout file called like the layout graph is not replaced by the graph.
  writeFile("model_layout.dot", evaluableLayout());
  // Here the layout itself is named model_layout.dot. The graph written after loading would land
  // on the layout, so that write is refused with the same error and the layout stays intact.
  ProgramResult graph = runLayoutrunner({"model_layout.dot", "EVAL"});
  EXPECT_NE(graph.output.find("[Error]: \"model_layout.dot\" is an input file and is not "
                              "overwritten.\n"),
            std::string::npos)
      << graph.output;
  EXPECT_EQ(readFile("model_layout.dot"), evaluableLayout());
}

// Every calibration appends its progress records to
// "_calibration_progress.tmp". A data or parameter file of that name would
// grow by them (their lines load as rows with a NaN time): the records are
// skipped, said once per command, and the calibration goes on.
TEST_F(ProgramOffline, ProgressRecordsNeverGrowAnInputFile) {
  const std::string progress = "_calibration_progress.tmp";
  const std::string refusal = "[Error]: \"" + progress + "\" is an input file and is not overwritten.\n";
  // When dataFile is false, the progress file is passed as CAL's start parameter file; only the
  // second case does this.
  struct Case {
    std::vector<std::string> command;
    bool dataFile;  // the layout's data file is the progress file; else the command's parameter file
    const char* reply;
  };
  // CAL, SEQ_CAL, MCMC and MCMC_HAARIO all still complete with status 0. The skipped records do
  // not turn the command into a failure.
  const Case cases[] = {
      {{"CAL", "out.txt"}, true, "CAL completed."},
      {{"CAL", progress, "out.txt"}, false, "CAL completed."},
      {{"SEQ_CAL", "F", "out.txt"}, true, "SEQ_CAL completed."},
      {{"MCMC", "s.txt", "3", "1"}, true, "MCMC completed."},
      {{"MCMC_HAARIO", "s.txt", "3", "1"}, true, "MCMC completed."},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{"layout.xml"};
    args.insert(args.end(), c.command.begin(), c.command.end());
    SCOPED_TRACE(c.command[0] + (c.dataFile ? " data" : " parameters"));
    std::string layout = evaluableLayout();
    // Only the first occurrence of "data.txt" in the layout is renamed to the progress file, which
    // is the data source's src attribute.
    if (c.dataFile) layout.replace(layout.find("data.txt"), std::string("data.txt").size(), progress);
    writeFile("layout.xml", layout);
    // The progress file holds a data table in data cases and a parameter line otherwise. It must
    // read back unchanged after the run.
    const std::string input = c.dataFile ? kData : "a: 2\n";
    writeFile(progress, input);

    const ProgramResult result = runLayoutrunner(args);
    EXPECT_EQ(result.status, 0);
    // The refusal must appear exactly once. A second search starting just past the first match
    // must find nothing, even though calibration would append records many times.
    const size_t first = result.output.find(refusal);
    EXPECT_NE(first, std::string::npos) << result.output;
    EXPECT_EQ(result.output.find(refusal, first + 1), std::string::npos) << result.output;
    // The optimizer's banner shows that calibration went on after the refusal rather than
    // stopping.
    EXPECT_NE(result.output.find("Nelder-Mead Simplex Optimization...\n["), std::string::npos)
        << result.output;
    EXPECT_TRUE(endsWith(result.output, std::string("\nResult: ") + c.reply + "\n\n"))
        << result.output;
    // Not one progress record was appended to the input.
    EXPECT_EQ(readFile(progress), input);
  }

  // Where it names no input, the file takes the records.
  std::remove(progress.c_str());
  writeFile("layout.xml", evaluableLayout());
  const ProgramResult calibrated = runLayoutrunner({"layout.xml", "CAL", "out.txt"});
  EXPECT_EQ(calibrated.output.find("is an input file"), std::string::npos) << calibrated.output;
  // rfind with position 0 is a starts-with test: the file begins with a record header.
  EXPECT_EQ(readFile(progress).rfind("#BEGIN RECORD\n", 0), 0u);
}

// Offline arguments are joined with "|" into one request, so "|" inside an argument splits fields
// and an empty argument adds none. With p.txt loaded, a=2 gives y_sim 0, 2, 4, 6; without it, the
// layout's a=1 gives 0, 1, 2, 3.
TEST_F(ProgramOffline, ArgumentsBecomeTheFieldsOfOneRequest) {
  writeFile("layout.xml", evaluableLayout());
  writeFile("p.txt", "a: 2\n");
  const std::string withFile = "time\ty_obs\ty_sim\n0\t0\t0\n1\t1\t2\n2\t3\t4\n3\t3\t6\n";
  const std::string withoutFile = "time\ty_obs\ty_sim\n0\t0\t0\n1\t1\t1\n2\t3\t2\n3\t3\t3\n";

  ProgramResult twoArguments = runLayoutrunner({"layout.xml", "RUN", "p.txt", "out1.txt"});
  EXPECT_EQ(twoArguments.status, 0);
  EXPECT_EQ(readFile("out1.txt"), withFile);
  // An argument holding "|" gives two fields.
  ProgramResult joined = runLayoutrunner({"layout.xml", "RUN", "p.txt|out2.txt"});
  EXPECT_EQ(joined.status, 0);
  EXPECT_EQ(readFile("out2.txt"), withFile);
  // An empty argument gives no field.
  ProgramResult empty = runLayoutrunner({"layout.xml", "RUN", "", "out3.txt"});
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(readFile("out3.txt"), withoutFile);
}

// The score differs with the loaded parameters: the layout's own a=1 scores 0.375, and p.txt's a=2
// scores 4.125.
TEST_F(ProgramOffline, EvalRepliesWithTheScore) {
  writeFile("layout.xml", evaluableLayout());
  writeFile("p.txt", "a: 2\n");
  ProgramResult plain = runLayoutrunner({"layout.xml", "EVAL"});
  EXPECT_EQ(plain.status, 0);
  EXPECT_TRUE(endsWith(plain.output, "\nResult: EVAL returned 0.375\n\n")) << plain.output;
  ProgramResult withFile = runLayoutrunner({"layout.xml", "EVAL", "p.txt"});
  EXPECT_TRUE(endsWith(withFile.output, "\nResult: EVAL returned 4.125\n\n")) << withFile.output;
}

// A failed evaluation replies with DBL_MAX printed to six significant digits, 1.79769e+308, and
// exits with status 1.
TEST_F(ProgramOffline, EvalReportsFailuresWithTheLargestDouble) {
  // A simulation that fails: the linear model refuses a negative slope.
  writeFile("layout.xml", evaluableLayout());
  writeFile("negative.txt", "a: -1\n");
  ProgramResult failed = runLayoutrunner({"layout.xml", "EVAL", "negative.txt"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_TRUE(endsWith(failed.output, "\nResult: EVAL returned 1.79769e+308\n\n")) << failed.output;

  // A model whose self-test fails.
  writeFile("defective.xml", evaluableLayout("  <model type=\"writer\" id=\"w\"/>\n"));
  // The extra writer model fails its self-test, so "Verification failed." is printed and the same
  // failure value is replied.
  ProgramResult defective = runLayoutrunner({"defective.xml", "EVAL"});
  EXPECT_EQ(defective.status, 1);
  EXPECT_NE(defective.output.find("Verification failed.\n"), std::string::npos) << defective.output;
  EXPECT_TRUE(endsWith(defective.output, "\nResult: EVAL returned 1.79769e+308\n\n"))
      << defective.output;
}

// A layout without a comparison cannot be scored. The refusal directly follows the banner, with no
// diagnosis printed between them.
TEST_F(ProgramOffline, EvalOnALayoutWithoutComparisonIsRefused) {
  writeFile("layout.xml", runnableLayout());
  ProgramResult result = runLayoutrunner({"layout.xml", "EVAL"});
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(endsWith(result.output,
                       "*** Offline mode ***\nResult: Model layout is not valid for EVAL.\n\n"))
      << result.output;
}

// A script sees from the exit status that nothing was done.
TEST_F(ProgramOffline, RequestsNotUnderstoodExitWithOne) {
  writeFile("layout.xml", evaluableLayout());
  // Each refusal echoes the request as assembled: "@", the fields joined by "|", and the line feed
  // inside the quotes. Keywords are case-sensitive ("run" is not RUN). RUN with one field too many
  // is refused, and INFO is not an offline command.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"layout.xml", "FOO"}, "Result: I don't understand your command (\"@FOO\n\")\n\n"},
      {{"layout.xml", "run", "out.txt"},
       "Result: I don't understand your command (\"@run|out.txt\n\")\n\n"},
      {{"layout.xml", "RUN", "p.txt", "out.txt", "x"},
       "Result: I don't understand your command (\"@RUN|p.txt|out.txt|x\n\")\n\n"},
      {{"layout.xml", "INFO"}, "Result: I don't understand your command (\"@INFO\n\")\n\n"},
  };
  for (const auto& c : cases) {
    ProgramResult result = runLayoutrunner(c.first);
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(endsWith(result.output, "*** Offline mode ***\n" + c.second)) << result.output;
  }
  // None of these refused requests wrote out.txt, including the lowercase run that named it.
  EXPECT_FALSE(fileExists("out.txt"));
}

TEST_F(ProgramOffline, CheckedParametersAndMissingOperationsReply) {
  writeFile("layout.xml", evaluableLayout());
  // A perturbation factor of 0 is rejected before any model is diagnosed, with status 1.
  ProgramResult badFactor = runLayoutrunner({"layout.xml", "SENS_LOC", "y_sim", "0", "out.txt"});
  EXPECT_EQ(badFactor.status, 1);
  EXPECT_TRUE(endsWith(badFactor.output,
                       "*** Offline mode ***\n"
                       "Result: Perturbation factor is not a valid number.\n\n"))
      << badFactor.output;

  // SENS_LOC without a factor takes the target and the output as its two fields. It diagnoses the
  // models and writes a report that begins with the target's header.
  ProgramResult later = runLayoutrunner({"layout.xml", "SENS_LOC", "y_sim", "out.txt"});
  EXPECT_EQ(later.status, 0);
  EXPECT_TRUE(endsWith(later.output,
                       "*** Offline mode ***\n"
                       "Diagnosing models...\n"
                       "Passed\n"
                       "Result: SENS_LOC completed.\n\n"))
      << later.output;
  EXPECT_EQ(readFile("out.txt").rfind("LOCAL SENSITIVITY TEST for y_sim\n", 0), 0u);
}

TEST_F(ProgramOffline, HelpAsACommandPrintsOnTheConsole) {
  writeFile("layout.xml", evaluableLayout());
  // The search text is upper-cased in the reply. A search that matches nothing still completes
  // with status 0.
  ProgramResult result = runLayoutrunner({"layout.xml", "HELP", "xyz"});
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(endsWith(result.output,
                       "*** Offline mode ***\n"
                       "No command found with \"XYZ\".\n"
                       "Result: HELP completed.\n\n"))
      << result.output;
}

// Every id is quoted in the graph, so the keyword node, the expression-like A-1 and the empty id
// all survive. Only the compared columns y_sim and y_obs are drawn, as diamonds, joined by a
// two-way red:blue edge. The connection into copy and the one from y_obs into A-1 produce no edge.
TEST_F(ProgramOffline, TheGraphNamesEveryModelAndComparedColumn) {
  // Ids that DOT would read as a keyword, as an expression or as nothing.
  writeFile("layout.xml",
            "<?xml version=\"1.0\"?>\n"
            "<layout version=\"0.2\">\n"
            "  <model type=\"integrator\" id=\"A-1\"/>\n"
            "  <model type=\"passthrough\" id=\"node\"/>\n"
            "  <model type=\"passthrough\" id=\"\"/>\n"
            "  <data src=\"data.txt\" timecol=\"time\">\n"
            "    <column>y_sim</column>\n"
            "    <column>copy</column>\n"
            "  </data>\n"
            "  <parameters>\n"
            "    <parameter name=\"area\" value=\"1\"/>\n"
            "  </parameters>\n"
            "  <connection sourcedata=\"y_obs\" destobj=\"A-1\" destport=\"in\"/>\n"
            "  <connection sourceobj=\"A-1\" sourceport=\"y\" destobj=\"node\" destport=\"in\"/>\n"
            "  <connection sourceobj=\"node\" sourceport=\"out\" destobj=\"\" destport=\"in\"/>\n"
            "  <connection sourceobj=\"A-1\" sourceport=\"y\" destdata=\"y_sim\"/>\n"
            "  <connection sourceobj=\"\" sourceport=\"out\" destdata=\"copy\"/>\n"
            "  <initials>\n"
            "    <initial variable=\"y\" value=\"0\"/>\n"
            "  </initials>\n"
            "  <evaluation method=\"NS\">\n"
            "    <compare modelled=\"y_sim\" measured=\"y_obs\"/>\n"
            "  </evaluation>\n"
            "</layout>\n");
  ProgramResult result = runLayoutrunner({"layout.xml", "EVAL"});
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(readFile("model_layout.dot"),
            "digraph layout {\n"
            "\t\"A-1\" -> \"node\";\n"
            "\t\"node\" -> \"\";\n"
            "\t\"y_sim\" [shape=diamond];\n"
            "\t\"y_obs\" [shape=diamond];\n"
            "\t\"A-1\" -> \"y_sim\";\n"
            "\t\"y_sim\":e -> \"y_obs\":w [dir=both color=\"red:blue\"];\n"
            "}\n");
  // Graphviz itself must parse the file. The edges are compared as an ordered vector, so the order
  // in which they are read back is checked too.
  GraphvizReading graph = readWithGraphviz("model_layout.dot");
  ASSERT_TRUE(graph.accepted) << graph.messages;
  EXPECT_EQ(graph.nodes, (std::set<std::string>{"A-1", "node", "", "y_sim", "y_obs"}));
  const std::vector<std::pair<std::string, std::string>> edges = {
      {"A-1", "node"}, {"A-1", "y_sim"}, {"node", ""}, {"y_sim", "y_obs"}};
  EXPECT_EQ(graph.edges, edges);
}

// A start that would write the graph the file already holds leaves the file
// alone; a changed layout replaces it.
TEST_F(ProgramOffline, TheGraphIsWrittenAgainOnlyForAChangedLayout) {
  // Two starts on the same layout must leave the graph file untouched. A second write would change
  // its modification time even with identical content.
  writeFile("layout.xml", evaluableLayout());
  struct stat first {};
  struct stat again {};
  ASSERT_EQ(runLayoutrunner({"layout.xml", "EVAL"}).status, 0);
  ASSERT_EQ(stat("model_layout.dot", &first), 0);
  ASSERT_EQ(runLayoutrunner({"layout.xml", "EVAL"}).status, 0);
  ASSERT_EQ(stat("model_layout.dot", &again), 0);
  // Equal inode and nanosecond modification time show the file was neither replaced nor rewritten
  // in place.
  EXPECT_EQ(again.st_ino, first.st_ino);
  EXPECT_EQ(again.st_mtim.tv_sec, first.st_mtim.tv_sec);
  EXPECT_EQ(again.st_mtim.tv_nsec, first.st_mtim.tv_nsec);

  // Without its comparison the layout draws no compared column.
  writeFile("layout.xml", runnableLayout());
  ASSERT_EQ(runLayoutrunner({"layout.xml", "RUN", "out.txt"}).status, 0);
  ASSERT_EQ(stat("model_layout.dot", &again), 0);
  // A changed inode shows that the new graph arrived as a fresh file rather than being written
  // over the old one.
  EXPECT_NE(again.st_ino, first.st_ino);
  EXPECT_EQ(readFile("model_layout.dot"), "digraph layout {\n}\n");
}

}  // namespace
