// The command interpreter on a loaded layout: validity levels, the numeric
// checks, the steps of each row and their replies. The layout is loaded in
// this process, so the tests can look into it after a command.
#include "app/commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "kernel/kOSParameterManager.h"
#include "layout/kOSModelLayout.h"
#include "support/LayoutCommandTest.h"
#include "LayoutFixtures.h"

namespace {

using namespace layoutfixtures;

class Commands : public LayoutCommandTest {
protected:
  void load(const std::string& layout) {
    installPlugins({"linear", "writer", "decay", "integrator"});
    writeFile("data.txt", kData);
    loadLayout(layout);
  }

  double parameterA() { return setup->parameters()->valueForParam("a"); }
};

TEST_F(Commands, RowsWithALevelRefuseALayoutBelowIt) {
  load(kInvalidLayout);
  ASSERT_EQ(setup->validity(), 0);
  const std::pair<std::string, std::string> cases[] = {
      {"@RUN|out.txt\n", "@Model layout is not valid for RUN.\n"},
      {"@RUN|p.txt|out.txt\n", "@Model layout is not valid for RUN.\n"},
      // RUN_VESTRA names RUN in its refusal.
      {"@RUN_VESTRA|p.txt|out.txt\n", "@Model layout is not valid for RUN.\n"},
      {"@SENS_LOC|y_sim|out.txt\n", "@Model layout is not valid for SENS_LOC.\n"},
      // The level is asked before the numbers are checked.
      {"@SENS_REG|y_sim|0|out.txt|1\n", "@Model layout is not valid for SENS_REG.\n"},
      {"@CAL|out.txt\n", "@Model layout is not valid for CAL.\n"},
      {"@EVAL\n", "@Model layout is not valid for EVAL.\n"},
      // A wrong count is refused before the level is asked.
      {"@RUN|p.txt|out.txt|x\n", "@I don't understand your command (\"@RUN|p.txt|out.txt|x\n\")\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(send(c.first), c.second) << c.first;
    EXPECT_EQ(printed_, "") << c.first;
  }
  EXPECT_FALSE(fileExists("out.txt"));
}

TEST_F(Commands, ARunnableLayoutRunsButRefusesWhatNeedsAnEvaluator) {
  writeFile("p.txt", "a: 2\n");
  load(runnableLayout());
  ASSERT_EQ(setup->validity(), 1);
  const std::pair<std::string, std::string> refused[] = {
      {"@EVAL\n", "EVAL"},
      {"@EVAL|p.txt\n", "EVAL"},
      {"@CAL|out.txt\n", "CAL"},
      {"@CONF_VESTRA|conf\n", "CONF_VESTRA"},
      {"@MCMC|s.txt|10|1|p.txt\n", "MCMC"},
      {"@MCMC_HAARIO|s.txt|10|1\n", "MCMC_HAARIO"},
      {"@SEQ_CAL|flag|out.txt\n", "SEQ_CAL"},
      {"@SEQ_INP|flag|y_obs|out.txt\n", "SEQ_INP"},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(send(c.first), "@Model layout is not valid for " + c.second + ".\n") << c.first;
    EXPECT_EQ(printed_, "") << c.first;
  }
  // Nothing was loaded by the refused requests.
  EXPECT_EQ(parameterA(), 1.0);
  EXPECT_FALSE(fileExists("out.txt"));

  EXPECT_EQ(send("@RUN|out.txt\n"), "@RUN completed.\n");
  EXPECT_TRUE(fileExists("out.txt"));
}

TEST_F(Commands, NumericParametersAreCheckedBeforeTheOperationRuns) {
  load(evaluableLayout());
  ASSERT_EQ(setup->validity(), 2);
  const std::string badFactor = "@Perturbation factor is not a valid number.\n";
  const std::string badSize = "@Sample size is not a valid number or less than 3.\n";
  const std::string badIterations = "@Iteration count is not a valid number.\n";
  const std::string badBurnIn = "@Burn-in length is not a valid number.\n";
  const std::string badRounds = "@Desired rounds is not a valid number.\n";
  struct Case {
    std::string request;
    std::string reply;
    std::string finished;  // how the operation's output ends, "" when the check refused
  };
  const Case cases[] = {
      {"@MCMC|s.txt|0|10\n", badIterations, ""},
      {"@MCMC|s.txt|1.5|10\n", badIterations, ""},
      {"@MCMC|s.txt|9999999999|0\n", badIterations, ""},
      {"@MCMC|s.txt|abc|-1\n", badIterations, ""},
      {"@MCMC|s.txt|100|-1\n", badBurnIn, ""},
      {"@MCMC_HAARIO|s.txt|-3|1\n", badIterations, ""},
      {"@MCMC_HAARIO|s.txt|10|x\n", badBurnIn, ""},
      // MCMC_HAARIO replies with the text of MCMC.
      {"@MCMC_HAARIO|s.txt|10|2\n", "@MCMC completed.\n", "\nMCMC_HAARIO sampling finished.\n"},
      {"@SAMPLE_HIST|s.txt|h.txt|-1\n", badBurnIn, ""},
      {"@DO_SERIES|s.txt|0\n", badRounds, ""},
      {"@DO_PRED_SERIES|s.txt|-5\n", badRounds, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(send(c.request), c.reply) << c.request;
    const bool ends = printed_.size() >= c.finished.size() &&
                      printed_.compare(printed_.size() - c.finished.size(), std::string::npos,
                                       c.finished) == 0;
    EXPECT_TRUE(c.finished.empty() ? printed_.empty() : ends) << c.request << printed_;
  }
}

TEST_F(Commands, SensitivityParametersAreCheckedBeforeTheAnalysisRuns) {
  load(evaluableLayout());
  ASSERT_EQ(setup->validity(), 2);
  const std::string badFactor = "@Perturbation factor is not a valid number.\n";
  const std::string badSize = "@Sample size is not a valid number or less than 3.\n";
  struct Case {
    std::string request;
    std::string reply;
    std::string percent;  // the report's second line; "" when the check refused
    std::string runs;     // how SENS_REG's progress line ends
  };
  const Case cases[] = {
      {"@SENS_LOC|y_sim|0|out.txt\n", badFactor, "", ""},
      {"@SENS_LOC|y_sim|-0.1|out.txt\n", badFactor, "", ""},
      {"@SENS_LOC|y_sim|0.1x|out.txt\n", badFactor, "", ""},
      {"@SENS_LOC|y_sim|inf|out.txt\n", badFactor, "", ""},
      {"@SENS_LOC|y_sim| 0.2|out.txt\n", "@SENS_LOC completed.\n", "Paramater perturbation=20%",
       ""},
      // Without the factor there is nothing to check: 0.1.
      {"@SENS_LOC|y_sim|out.txt\n", "@SENS_LOC completed.\n", "Paramater perturbation=10%", ""},
      {"@SENS_REG|y_sim|0.1|out.txt|2\n", badSize, "", ""},
      {"@SENS_REG|y_sim|0.1|out.txt|3.0\n", badSize, "", ""},
      {"@SENS_REG|y_sim|0.1|out.txt|4294967299\n", badSize, "", ""},
      {"@SENS_REG|y_sim|0.1|out.txt|3\n", "@SENS_REG completed.\n",
       "Parameter sampling distribution: lognormal with 10% stdev", " 3\nReady\n"},
      {"@SENS_REG|y_sim|nan|out.txt|3\n", badFactor, "", ""},
      {"@SENS_REG|y_sim|0|out.txt|2\n", badFactor, "", ""},
      // Without the sample size: 500 runs.
      {"@SENS_REG|y_sim|1e-3|out.txt\n", "@SENS_REG completed.\n",
       "Parameter sampling distribution: lognormal with 0% stdev", " 500\nReady\n"},
  };
  for (const Case& c : cases) {
    std::remove("out.txt");
    EXPECT_EQ(send(c.request), c.reply) << c.request;
    if (c.percent.empty()) {
      EXPECT_EQ(printed_, "") << c.request;
      EXPECT_FALSE(fileExists("out.txt")) << c.request;
      continue;
    }
    EXPECT_EQ(printed_.rfind("Diagnosing models...\nPassed\n", 0), 0u) << printed_;
    EXPECT_NE(printed_.find(c.runs), std::string::npos) << printed_;
    const std::string report = readFile("out.txt");
    const std::string::size_type second = report.find('\n') + 1;
    EXPECT_EQ(report.substr(second, report.find('\n', second) - second), c.percent) << c.request;
  }
}

TEST_F(Commands, SamplersLoadTheirStartingValuesBeforeCheckingNumbers) {
  writeFile("p.txt", "a: 3\n");
  writeFile("q.txt", "a: 4\n");
  load(evaluableLayout());
  ASSERT_EQ(setup->validity(), 2);
  EXPECT_EQ(send("@MCMC|s.txt|100|-1|p.txt\n"), "@Burn-in length is not a valid number.\n");
  EXPECT_EQ(parameterA(), 3.0);
  EXPECT_EQ(send("@MCMC_HAARIO|s.txt|0|1|q.txt\n"), "@Iteration count is not a valid number.\n");
  EXPECT_EQ(parameterA(), 4.0);
  // With the load flag: any text is accepted there. The sampler puts the
  // loaded values back when it ends.
  EXPECT_EQ(send("@MCMC|s.txt|100|10|p.txt|yes\n"), "@MCMC completed.\n");
  EXPECT_NE(printed_.find("\nMCMC sampling finished.\n"), std::string::npos) << printed_;
  EXPECT_EQ(parameterA(), 3.0);
}

TEST_F(Commands, SamplersRunOnceTheirNumbersPass) {
  load(evaluableLayout());
  ASSERT_EQ(setup->validity(), 2);
  EXPECT_EQ(send("@MCMC|s.txt|100|0\n"), "@MCMC completed.\n");
  EXPECT_NE(printed_.find("\nMCMC sampling finished.\n"), std::string::npos) << printed_;
  EXPECT_EQ(readFile("s.txt").rfind("step\ta\tEvaluation\talpha\tp\tburn_in\tacception\n", 0), 0u);
}

TEST_F(Commands, SampleRunsRunOnceTheirRoundsPass) {
  writeFile("s.txt", "step\ta\tburn_in\n0\t2\t0\n1\t3\t1\n2\t4\t1\n");
  writeFile("best.txt", "a: 5\n");
  load(evaluableLayout());
  ASSERT_EQ(setup->validity(), 2);
  struct Case {
    std::string request;
    std::string reply;
    std::string printed;
    double a;  // the store's value afterwards: that of the last row run
  };
  const Case cases[] = {
      {"@DO_SERIES|s.txt|5\n", "@DO_SERIES completed.\n", " 1 2\nReady\n", 4.0},
      {"@DO_PRED_SERIES|s.txt|5\n", "@DO_PRED_SERIES completed.\n",
       "Running sample simulations (purely predictive mode)...\n 1 2\nReady\n", 4.0},
      {"@DO_BEST_SERIES|best.txt\n", "@DO_BEST_SERIES completed.\n", "", 5.0},
      {"@RUN_SAMPLE|s.txt|out.txt\n", "@RUN_SAMPLE completed.\n",
       "Running sample simulations... 0 1 2\nReady\n", 4.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(send(c.request), c.reply) << c.request;
    EXPECT_EQ(printed_, c.printed) << c.request;
    EXPECT_EQ(parameterA(), c.a) << c.request;
  }
  EXPECT_EQ(readFile("_par_mcmc_best.txt"), "a: 5\n");
  EXPECT_EQ(readFile("out.txt"), "step\ta\tburn_in\tNumerical_stability\n0\t2\t0\t1\n1\t3\t1\t1\n2\t4\t1\t1\n");
}

// SAMPLE_HIST summarises the store's parameters; its report never replaces
// a file that the layout or the command reads (the command then fails).
TEST_F(Commands, SampleHistogramsOfTheStoresParameters) {
  load(evaluableLayout());
  const std::string sample = "step\ta\n0\t1\n1\t2\n2\t3\n3\t4\n";
  writeFile("s.txt", sample);
  const std::string data = readFile("data.txt");
  EXPECT_EQ(send("@SAMPLE_HIST|s.txt|h.txt|1\n"), "@SAMPLE_HIST completed.\n");
  EXPECT_EQ(printed_, "");
  EXPECT_EQ(readFile("h.txt"),
            "\nHISTOGRAM OF a\nBin_start\tBin_end\tBin_middle\tCount\tProportion\n"
            "2\t4\t3\t3\t1\n#INVALID_DATA\t\t\t0\t0\n");
  for (const char* input : {"data.txt", "layout.xml", "s.txt"}) {
    EXPECT_EQ(send(std::string("@SAMPLE_HIST|s.txt|") + input + "|0\n"),
              "@SAMPLE_HIST failed.\n");
    EXPECT_EQ(printed_, std::string("[Error]: \"") + input +
                            "\" is an input file and is not overwritten.\n"
                            "[Error]: Failed to open output file \"" + input + "\".\n");
  }
  EXPECT_EQ(readFile("data.txt"), data);
  EXPECT_EQ(readFile("layout.xml"), evaluableLayout());
  EXPECT_EQ(readFile("s.txt"), sample);
}

TEST_F(Commands, VestraConfigurationOfAnEvaluableLayout) {
  load(evaluableLayout());
  EXPECT_EQ(send("@CONF_VESTRA|conf\n"), "@CONF_VESTRA completed.\n");
  EXPECT_EQ(printed_, "");
  EXPECT_NE(readFile("conf/pardef.txt")
                .find("\na\t1.000000\t0.000000\t10.000000\t1\t1.000000\t0.010000\tT\tT\t-\t\n"),
            std::string::npos);
  EXPECT_NE(readFile("conf/likelidef.txt").find("\ny_sim_3\t3\tBoxCox\t"), std::string::npos);
}

TEST_F(Commands, SequentialCalibrationsSaveTheTableLikeRun) {
  load(evaluableLayout());
  ASSERT_EQ(setup->validity(), 2);
  const std::string data = readFile("data.txt");
  struct Case {
    std::string request;
    std::string file;     // the output file named
    bool input;           // a file the layout reads: refused
    double priorDensity;  // the store's log prior afterwards
  };
  // Without a flag column the table is one window, rows 0..3: SEQ_INP
  // defines R1, R2 and R3, each with the prior when one is named.
  const Case cases[] = {
      // Like RUN, no table replaces a file that the layout reads.
      {"@SEQ_CAL|flag|data.txt\n", "data.txt", true, 0.0},
      {"@SEQ_CAL|flag|seqcal.txt\n", "seqcal.txt", false, 0.0},
      {"@SEQ_INP|flag|y_obs|./layout.xml\n", "./layout.xml", true, 0.0},
      // A prior name that the layout does not define means no prior.
      {"@SEQ_INP|flag|y_obs|seqinp.txt|nosuch\n", "seqinp.txt", false, 0.0},
      {"@SEQ_INP|flag|y_obs|seqinp2.txt|flat\n", "seqinp2.txt", false, 3 * std::log(0.1)},
  };
  for (const Case& c : cases) {
    const std::string keyword = c.request.substr(1, 7);
    // A refused table fails the command, as it fails RUN.
    EXPECT_EQ(send(c.request), "@" + keyword + (c.input ? " failed.\n" : " completed.\n"))
        << c.request;
    const std::string refusal = "[Error]: \"" + c.file + "\" is an input file and is not overwritten.\n";
    EXPECT_EQ(printed_.find(refusal) != std::string::npos, c.input) << printed_;
    if (!c.input) {
      EXPECT_EQ(readFile(c.file).rfind("time\ty_obs\ty_sim\ta\tEvaluation\n", 0), 0u) << c.file;
      EXPECT_EQ(readFile(c.file), readFile("._temporary_results.txt")) << c.file;
    }
    EXPECT_NEAR(setup->parameters()->logLikelihood(false), c.priorDensity, 1e-12) << c.request;
  }
  EXPECT_EQ(readFile("data.txt"), data);
  EXPECT_EQ(readFile("layout.xml"), evaluableLayout());
}

// A script's table is read back at every run, thousands of times in a
// calibration: a name in it that names no column is warned of once in each
// command, and again in the next one.
TEST_F(Commands, ScriptTableWarningsComeOncePerCommand) {
  writeFile("post.sh", "sed '1s/$/\\tzz/; 2,$s/$/\\t0/' in.txt > out.txt\n");
  load(scriptLayout("post", "sh post.sh"));
  ASSERT_EQ(setup->validity(), 2);
  const std::string warning =
      "[Warning]: Column \"zz\" of \"out.txt\" names no column of the data table; its values are not "
      "read.\n";
  for (const char* request : {"@EVAL\n", "@CAL|cal.txt\n", "@RUN|run.txt\n", "@EVAL\n"}) {
    SCOPED_TRACE(request);
    send(request);
    const size_t first = printed_.find(warning);
    EXPECT_NE(first, std::string::npos) << printed_;
    EXPECT_EQ(printed_.find(warning, first + 1), std::string::npos) << printed_;
  }
}

// The file the sequential calibrations rewrite after every window is asked
// for at every request: refused while it is the parameter file loaded last,
// written again once another file has been loaded.
TEST_F(Commands, SequentialCalibrationsAskBeforeRewritingTheirTemporaryResults) {
  const std::string temporary = "._temporary_results.txt";
  const std::string refusal = "[Error]: \"" + temporary + "\" is an input file and is not overwritten.\n";
  writeFile(temporary, "a: 2\n");
  writeFile("p.txt", "a: 1\n");
  load(evaluableLayout());
  ASSERT_EQ(setup->validity(), 2);
  struct Case {
    std::string request;
    std::string file;  // the table the request names; "" for a loading RUN
    bool refused;      // the temporary results are an input at this point
  };
  const Case cases[] = {
      {"@RUN|" + temporary + "|run.txt\n", "", false},
      {"@SEQ_CAL|flag|seqcal.txt\n", "seqcal.txt", true},
      {"@SEQ_INP|flag|y_obs|seqinp.txt\n", "seqinp.txt", true},
      {"@RUN|p.txt|run.txt\n", "", false},
      {"@SEQ_CAL|flag|seqcal2.txt\n", "seqcal2.txt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    const std::string reply = send(c.request);
    EXPECT_NE(reply.find(" completed.\n"), std::string::npos) << reply;
    if (c.file.empty()) continue;
    const size_t first = printed_.find(refusal);
    EXPECT_EQ(first != std::string::npos, c.refused) << printed_;
    if (c.refused) {
      EXPECT_EQ(printed_.find(refusal, first + 1), std::string::npos) << printed_;
      // Refused before the first window.
      EXPECT_LT(first, printed_.find("Optimizing between")) << printed_;
      EXPECT_EQ(readFile(temporary), "a: 2\n");
    } else {
      EXPECT_EQ(readFile(temporary), readFile(c.file));
    }
    EXPECT_EQ(readFile(c.file).rfind("time\ty_obs\ty_sim\t", 0), 0u) << c.file;
  }
}

TEST_F(Commands, RunAndEvalWorkOnTheLayoutsParameters) {
  writeFile("p.txt", "a: 2\n");
  load(evaluableLayout());
  ASSERT_EQ(setup->validity(), 2);

  EXPECT_EQ(send("@RUN|out.txt\n"), "@RUN completed.\n");
  EXPECT_EQ(readFile("out.txt"), "time\ty_obs\ty_sim\n0\t0\t0\n1\t1\t1\n2\t3\t2\n3\t3\t3\n");

  char expected[64];
  snprintf(expected, sizeof expected, "@EVAL returned %g\n", nsScore(1.0));
  EXPECT_EQ(send("@EVAL\n"), expected);
  EXPECT_EQ(std::string(expected), "@EVAL returned 0.375\n");

  // A parameter file loaded by one command stays for the next.
  snprintf(expected, sizeof expected, "@EVAL returned %g\n", nsScore(2.0));
  EXPECT_EQ(send("@EVAL|p.txt\n"), expected);
  EXPECT_EQ(parameterA(), 2.0);
  EXPECT_EQ(send("@RUN||out2.txt\n"), "@RUN completed.\n");
  EXPECT_EQ(readFile("out2.txt"), "time\ty_obs\ty_sim\n0\t0\t0\n1\t1\t2\n2\t3\t4\n3\t3\t6\n");
  // Separators at the ends give no field either.
  EXPECT_EQ(send("@|RUN|out3.txt|\n"), "@RUN completed.\n");
  EXPECT_EQ(readFile("out3.txt"), readFile("out2.txt"));
}

TEST_F(Commands, RunVestraTakesATabFormFileAndWritesTheVestraDataForm) {
  writeFile("p_tab.txt", "a\t2\n");
  load(evaluableLayout());
  ASSERT_EQ(setup->validity(), 2);
  EXPECT_EQ(send("@RUN_VESTRA|p_tab.txt|v.txt\n"), "@RUN_VESTRA completed.\n");
  EXPECT_EQ(parameterA(), 2.0);
  // Every column but the time column, one line per row.
  EXPECT_EQ(readFile("v.txt"),
            "y_obs_0\t0\ny_obs_1\t1\ny_obs_2\t3\ny_obs_3\t3\n"
            "y_sim_0\t0\ny_sim_1\t2\ny_sim_2\t4\ny_sim_3\t6\n");
}

TEST_F(Commands, CalSavesTheCalibratedValuesInColonForm) {
  writeFile("start.txt", "a: 5\n");
  load(evaluableLayout());
  ASSERT_EQ(setup->validity(), 2);
  EXPECT_EQ(send("@CAL|start.txt|cal.txt\n"), "@CAL completed.\n");
  // The least-squares slope of the measurements through the origin:
  // (1·1 + 2·3 + 3·3) / (1 + 4 + 9).
  const double best = 16.0 / 14.0;
  const std::string saved = readFile("cal.txt");
  ASSERT_EQ(saved.rfind("a: ", 0), 0u) << saved;
  EXPECT_NEAR(std::stod(saved.substr(3)), best, 1e-3);
  // The values stay in the store for the next command.
  EXPECT_NEAR(parameterA(), best, 1e-3);
}

TEST_F(Commands, InfoDescribesAUnitOrAType) {
  // A unit whose id is also a type name is described as the unit.
  load(evaluableLayout("  <model type=\"integrator\" id=\"decay\"/>\n"));
  struct Case {
    std::string name;
    std::string output;
    bool described;
  };
  const Case cases[] = {
      {"m1",
       "*** Properties of unit \"m1\" ***\n"
       "\tType:        linear\n"
       "\tInputs:      \n"
       "\tVariables:   y\n"
       "\tFluxes:      \n"
       "\tParameters:  a\n",
       true},
      {"decay",
       "*** Properties of unit \"decay\" ***\n"
       "\tType:        integrator\n"
       "\tInputs:      in\n"
       "\tVariables:   y\n"
       "\tFluxes:      \n"
       "\tParameters:  area\n",
       true},
      {"integrator",
       "*** Properties of type \"integrator\" ***\n"
       "\tInputs:      in\n"
       "\tVariables:   y\n"
       "\tFluxes:      \n"
       "\tParameters:  area\n",
       true},
      {"writer",
       "*** Properties of type \"writer\" ***\n"
       "\tInputs:      in\n"
       "\tVariables:   y\n"
       "\tFluxes:      \n"
       "\tParameters:  \n",
       true},
      {"nosuch",
       "[Error]: Cannot create model \"nosuch\" becuse it is of unknown type.\n"
       "[Error]: \"nosuch\" is neither a unit ID nor a type name.\n",
       false},
      // Ids and type names compare exactly.
      {"M1",
       "[Error]: Cannot create model \"M1\" becuse it is of unknown type.\n"
       "[Error]: \"M1\" is neither a unit ID nor a type name.\n",
       false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(send("@INFO|" + c.name + "\n"),
              c.described ? "@INFO completed.\n" : "@INFO failed.\n")
        << c.name;
    EXPECT_EQ(printed_, c.output) << c.name;
  }
}

TEST_F(Commands, InfoListsPlainAndStepAveragedVariablesApart) {
  load(kInvalidLayout);  // INFO asks no validity level
  EXPECT_EQ(send("@INFO|decay\n"), "@INFO completed.\n");
  EXPECT_EQ(printed_,
            "*** Properties of type \"decay\" ***\n"
            "\tInputs:      \n"
            "\tVariables:   c\n"
            "\tFluxes:      loss\n"
            "\tParameters:  k\n");
}

}  // namespace
