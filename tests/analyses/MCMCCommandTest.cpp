// The MCMC and MCMC_HAARIO commands on fixture M: their files, their
// messages, MCMC's proposal matrix file and the runs that end early.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "analyses/covarianceMatrices.h"
#include "SamplerFixtures.h"

namespace {

using namespace samplerfixtures;

class MCMCCommand : public SamplerCommand {};

// Fixture M with its comparison scored by another error model.
std::string layoutMScoredBy(const std::string& method) {
  std::string layout = layoutM();
  const std::string normal = "method=\"Normal\"";
  return layout.replace(layout.find(normal), normal.size(), "method=\"" + method + "\"");
}

// The files a sampler's run writes besides its sample file.
const char* const kRunFiles[] = {"_par_mcmc_best.txt", "_proposal_matrix.txt",
                                 "_calibration_progress.tmp"};

// Both samplers: the same sample file, best files and restored values; only
// MCMC writes a proposal matrix.
TEST_F(MCMCCommand, ThreeRowsOneOfThemBurnIn) {
  struct Case {
    const char* request;
    const char* title;
    const char* tail;
    const char* proposalMatrix;  // nullptr: none is written
  };
  const Case cases[] = {
      {"@MCMC|s.txt|3|1\n", "Markov-chain Monte Carlo experiment.\n",
       "Initial optimization finished.\nDoing MCMC:\nThinning factor: 5\n"
       "**0 *1 *2 \nMCMC sampling finished.\n",
       // The initial period never ended: an empty proposal matrix.
       "0\n0\n"},
      {"@MCMC_HAARIO|s.txt|3|1\n", "Markov-chain Monte Carlo experiment (Haario's algorithm).\n",
       "Initial optimization finished.\nDoing MCMC (Haario):\nThinning factor: 5\n"
       "**0 *1 *2 \nMCMC_HAARIO sampling finished.\n",
       nullptr},
  };
  load(layoutM());
  const std::string before = send("@EVAL\n");
  ASSERT_EQ(before, "@EVAL returned 8.56356\n");

  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    for (const char* file : {"s.txt", "_par_mcmc_best.txt", "_proposal_matrix.txt"}) {
      std::remove(file);
    }
    ASSERT_EQ(send(c.request), "@MCMC completed.\n");
    EXPECT_EQ(printed_.rfind(std::string("Diagnosing models...\nPassed\n") + c.title +
                                "Initial optimization to ease burn-in.\n",
                            0),
              0u)
        << printed_;
    // Row numbers follow the marks of the initial period and the burn-in.
    const std::string tail = c.tail;
    ASSERT_GE(printed_.size(), tail.size());
    EXPECT_EQ(printed_.substr(printed_.size() - tail.size()), tail) << printed_;

    const std::vector<std::string> sample = lines(readFile("s.txt"));
    ASSERT_EQ(sample.size(), 4u);
    EXPECT_EQ(sample[0], "step\tPw@0_m1_\tEvaluation\talpha\tp\tburn_in\tacception");
    const char* burnIn[] = {"0", "1", "1"};
    for (int row = 0; row < 3; ++row) {
      const std::vector<std::string> f = fields(sample[row + 1]);
      ASSERT_EQ(f.size(), 7u) << sample[row + 1];
      EXPECT_EQ(f[0], std::to_string(row));
      EXPECT_EQ(f[5], burnIn[row]);
      EXPECT_EQ(f[6], "0%");
    }

    if (c.proposalMatrix != nullptr) {
      EXPECT_EQ(readFile("_proposal_matrix.txt"), c.proposalMatrix);
    } else {
      EXPECT_FALSE(fileExists("_proposal_matrix.txt"));
    }
    EXPECT_EQ(readFile("_par_mcmc_best.txt").rfind("Pw@0[m1]: ", 0), 0u);
    for (const char* series : {"Y_Pw", "YE_Pw", "Ytr_Pw", "YEtr_Pw"}) {
      EXPECT_EQ(lines(readFile(std::string(series) + "_best.txt")).size(), 5u) << series;
    }
    // The values from before the command are back.
    EXPECT_EQ(values(), std::vector<double>{100.0});
    EXPECT_EQ(send("@EVAL\n"), before);
  }
}

// A sample file that the sampler may not or cannot write (an input of the
// layout, a file in a folder that does not exist) is refused before the
// calibration: no file is written, the best files of an earlier run stay as
// they were, and the command fails.
TEST_F(MCMCCommand, ASampleFileOverAnInputIsNotOpened) {
  struct Case {
    const char* sampleFile;
    const char* refusal;  // the line before "Failed to open output file."
  };
  const Case cases[] = {
      {"./data.txt", "[Error]: \"./data.txt\" is an input file and is not overwritten.\n"},
      {"nosuch/s.txt", ""},
  };
  const std::string best = "Pw@0[m1]: 7\n";
  const std::string series = "1.000000\n";
  load(layoutM());
  for (const Case& c : cases) {
    for (const char* keyword : {"MCMC", "MCMC_HAARIO"}) {
      SCOPED_TRACE(std::string(keyword) + " " + c.sampleFile);
      writeFile("_par_mcmc_best.txt", best);
      writeFile("Y_Pw_best.txt", series);
      ASSERT_EQ(send(std::string("@") + keyword + "|" + c.sampleFile + "|3|1\n"),
                "@MCMC failed.\n");
      EXPECT_TRUE(printedHas(std::string(c.refusal) + "[Error]: Failed to open output file.\n"))
          << printed_;
      // Refused before the calibration, which would rewrite the best files.
      EXPECT_FALSE(printedHas("Initial optimization"));
      EXPECT_EQ(readFile("data.txt"), kData);
      EXPECT_FALSE(fileExists("nosuch"));
      EXPECT_EQ(readFile("_par_mcmc_best.txt"), best);
      EXPECT_EQ(readFile("Y_Pw_best.txt"), series);
      EXPECT_FALSE(fileExists("_proposal_matrix.txt"));
      EXPECT_EQ(values(), std::vector<double>{100.0});
    }
  }
}

// The sampler's own files would replace a sample file of their name (the
// rows went on into a file no longer on disk), the calibration would append
// its progress records into the sample file opened before it, and a sample
// file over the proposal matrix would empty the matrix a run imports: such a
// file is not opened, whether it exists yet or not.
TEST_F(MCMCCommand, ASampleFileOverTheSamplersOwnFilesIsNotOpened) {
  load(layoutM());
  writeFile("p.txt", "Pw@0[m1]: 100\n");
  const std::string matrix = "1\n1\n4\t\n";
  const std::string best = "Pw@0[m1]: 7\n";
  const std::string series = "1.000000\n";
  const std::string records = "#BEGIN RECORD\n#END RECORD\n";
  for (const char* name : {"_proposal_matrix.txt", "./_proposal_matrix.txt", "_par_mcmc_best.txt",
                           "Y_Pw_best.txt", "_calibration_progress.tmp"}) {
    SCOPED_TRACE(name);
    for (bool existing : {false, true}) {
      if (existing) {
        writeFile("_proposal_matrix.txt", matrix);
      } else {
        std::remove("_proposal_matrix.txt");
      }
      writeFile("_par_mcmc_best.txt", best);
      writeFile("Y_Pw_best.txt", series);
      writeFile("_calibration_progress.tmp", records);
      ASSERT_EQ(send(std::string("@MCMC|") + name + "|3|1|p.txt|1\n"), "@MCMC failed.\n");
      EXPECT_TRUE(printedHas(std::string("[Error]: \"") + name +
                             "\" is one of the sampler's own files and is not used as the sample "
                             "file.\n[Error]: Failed to open output file.\n"))
          << printed_;
      // Refused before the calibration, which would rewrite the best files.
      EXPECT_FALSE(printedHas("Initial optimization"));
      EXPECT_FALSE(printedHas("sampling finished"));
      EXPECT_EQ(fileExists("_proposal_matrix.txt"), existing);
      if (existing) {
        EXPECT_EQ(readFile("_proposal_matrix.txt"), matrix);
      }
      EXPECT_EQ(readFile("_par_mcmc_best.txt"), best);
      EXPECT_EQ(readFile("Y_Pw_best.txt"), series);
      EXPECT_EQ(readFile("_calibration_progress.tmp"), records);
      EXPECT_EQ(values(), std::vector<double>{100.0});
    }
  }
}

// Every evaluation rewrites eval_debug.txt when the oscillating error model
// scores it, and the files through which a script exchanges the table and
// the parameters: a sample file of such a name would end as the last of them.
// Both samplers refuse it before the calibration, which leaves every file as
// it was; without an oscillating error model the name is an ordinary one.
TEST_F(MCMCCommand, ASampleFileThatEvaluationsRewriteIsRefusedBeforeTheCalibration) {
  const char* earlier[][2] = {{"eval_debug.txt", "earlier table\n"},
                              {"in.txt", "earlier exchange table\n"},
                              {"out.txt", "earlier script table\n"},
                              {"p.txt", "Pw@0[m1]: 2\n"},
                              {"_par_mcmc_best.txt", "Pw@0[m1]: 1\n"},
                              {"Y_Pw_best.txt", "1\n"},
                              {"YP_Pw_best.txt", "2\n"}};
  std::string scripted = layoutM();
  scripted.insert(scripted.find("</layout>"),
                  "  <script command=\"cp in.txt out.txt\" phase=\"pre\" inputtable=\"in.txt\" "
                  "outputtable=\"out.txt\" inputparams=\"p.txt\" order=\"1\"/>\n");
  struct Case {
    std::string layout;
    const char* request;
    const char* sampleFile;
  };
  const Case cases[] = {
      {layoutMScoredBy("Oscillator"), "@MCMC|eval_debug.txt|200|50\n", "eval_debug.txt"},
      {layoutMScoredBy("Oscillator"), "@MCMC_HAARIO|./eval_debug.txt|200|50\n", "./eval_debug.txt"},
      {scripted, "@MCMC|in.txt|200|50\n", "in.txt"},
      {scripted, "@MCMC_HAARIO|out.txt|200|50\n", "out.txt"},
      {scripted, "@MCMC|./p.txt|200|50\n", "./p.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    load(c.layout);
    for (const auto& file : earlier) writeFile(file[0], file[1]);
    ASSERT_EQ(send(c.request), "@MCMC failed.\n");
    EXPECT_TRUE(printedHas(std::string("[Error]: \"") + c.sampleFile +
                           "\" is rewritten by every evaluation and is not used as the sample file.\n"
                           "[Error]: Failed to open output file.\n"))
        << printed_;
    EXPECT_FALSE(printedHas("Initial optimization")) << printed_;
    for (const auto& file : earlier) EXPECT_EQ(readFile(file[0]), file[1]) << file[0];
    EXPECT_FALSE(fileExists("_calibration_progress.tmp"));
    EXPECT_FALSE(fileExists("_proposal_matrix.txt"));
    EXPECT_EQ(values(), std::vector<double>{100.0});
  }

  load(layoutM());
  ASSERT_EQ(send("@MCMC|eval_debug.txt|3|1\n"), "@MCMC completed.\n");
  EXPECT_TRUE(printedHas("MCMC sampling finished.")) << printed_;
  EXPECT_EQ(readFile("eval_debug.txt").rfind("step\tPw@0_m1_\t", 0), 0u);
}

// A parameter whose column in the sample file is one the sampler writes
// itself, or two whose columns coincide, would give the header a name twice,
// and the runs on the sample would skip every row. Both samplers refuse such
// a store before the calibration, write no file and fail.
TEST_F(MCMCCommand, ParametersThatShareASampleFileColumnAreRefusedBeforeTheCalibration) {
  struct Case {
    const char* parameters;
    const char* message;
  };
  const Case cases[] = {
      {"    <parameter name=\"alpha\" value=\"0.5\"/>\n",
       "[Error]: Parameter alpha would take the sample file's column alpha, which the sampler "
       "writes itself; nothing is sampled.\n"},
      {"    <parameter name=\"p\" value=\"0.5\"/>\n",
       "[Error]: Parameter p would take the sample file's column p, which the sampler writes "
       "itself; nothing is sampled.\n"},
      {"    <parameter name=\"step\" value=\"0.5\"/>\n",
       "[Error]: Parameter step would take the sample file's column step, which the sampler writes "
       "itself; nothing is sampled.\n"},
      {"    <parameter name=\"k\" domain=\"m1\" value=\"0.5\"/>\n"
       "    <parameter name=\"k_m1_\" value=\"0.5\"/>\n",
       "[Error]: Parameters k[m1] and k_m1_ would both take the sample file's column k_m1_; nothing "
       "is sampled.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameters);
    load(layoutM(c.parameters));
    const std::vector<double> before = values();
    for (const char* request : {"@MCMC|s.txt|3|1\n", "@MCMC_HAARIO|s.txt|3|1\n"}) {
      SCOPED_TRACE(request);
      ASSERT_EQ(send(request), "@MCMC failed.\n");
      EXPECT_TRUE(printedHas(c.message)) << printed_;
      EXPECT_FALSE(printedHas("Initial optimization")) << printed_;
      EXPECT_FALSE(fileExists("s.txt"));
      for (const char* file : kRunFiles) EXPECT_FALSE(fileExists(file)) << file;
      EXPECT_EQ(values(), before);
    }
  }

  // Brackets make a column of their own: p[m1] is p_m1_.
  load(layoutM("    <parameter name=\"p\" domain=\"m1\" value=\"0.5\"/>\n"));
  for (const char* request : {"@MCMC|s.txt|3|1\n", "@MCMC_HAARIO|s.txt|3|1\n"}) {
    SCOPED_TRACE(request);
    ASSERT_EQ(send(request), "@MCMC completed.\n");
    EXPECT_TRUE(printedHas("sampling finished.")) << printed_;
    EXPECT_EQ(readFile("s.txt").rfind("step\tPw@0_m1_\tp_m1_\tEvaluation\talpha\tp\tburn_in\tacception\n",
                                      0),
              0u);
  }
}

// A Nash-Sutcliffe score is no likelihood: the chain on it accepts nearly
// every proposal and drifts. Both samplers say so once, before the
// calibration; a likelihood gets no such line.
TEST_F(MCMCCommand, ANashSutcliffeScoreIsWarnedAboutOnce) {
  const std::string warning =
      "[Warning]: A comparison is scored by NS (Nash-Sutcliffe), which is no likelihood: the chain "
      "samples no posterior and may drift.\n";
  struct Case {
    const char* request;
    const char* title;
  };
  const Case cases[] = {
      {"@MCMC|s.txt|3|1\n", "Markov-chain Monte Carlo experiment.\n"},
      {"@MCMC_HAARIO|s.txt|3|1\n", "Markov-chain Monte Carlo experiment (Haario's algorithm).\n"},
  };
  for (const char* method : {"NS", "Normal"}) {
    load(layoutMScoredBy(method));
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(method) + " " + c.request);
      ASSERT_EQ(send(c.request), "@MCMC completed.\n");
      const std::string expected = method == std::string("NS") ? warning : "";
      EXPECT_TRUE(printedHas(c.title + expected + "Initial optimization to ease burn-in.\n"))
          << printed_;
      EXPECT_EQ(printed_.find("[Warning]: A comparison is scored by NS"),
                printed_.rfind("[Warning]: A comparison is scored by NS"));
      EXPECT_TRUE(printedHas("sampling finished.")) << printed_;
    }
  }
}

// A run on M2 long enough to end the initial period saves its covariance;
// a later run imports it when asked and starts without the period.
TEST_F(MCMCCommand, TheProposalMatrixOfOneRunStartsTheNext) {
  load(layoutM2());
  writeFile("p.txt", "Pw@0[m1]: 100\nkwpm: 0.3\n");
  ASSERT_EQ(send("@MCMC|s.txt|1000|1000\n"), "@MCMC completed.\n");
  ASSERT_TRUE(printedHas("*** INITIAL SCALING PERIOD IS OVER. ***")) << printed_;
  const Eigen::MatrixXd saved = LoadMatrix("_proposal_matrix.txt");
  ASSERT_EQ(saved.rows(), 2);
  ASSERT_EQ(saved.cols(), 2);
  EXPECT_EQ(saved(0, 1), saved(1, 0));
  EXPECT_GT(saved(0, 0), 0.0);
  EXPECT_GT(saved(1, 1), 0.0);

  // Any non-zero load flag imports.
  ASSERT_EQ(send("@MCMC|s2.txt|3|1|p.txt|0x1\n"), "@MCMC completed.\n");
  EXPECT_TRUE(printedHas("Thinning factor: 5\n*** Using imported proposal matrix ***\n\n*0 1 2 \n"))
      << printed_;
  EXPECT_EQ(values(), (std::vector<double>{100.0, 0.3}));
}

TEST_F(MCMCCommand, ImportsThatDoNotFitAreReportedOrIgnored) {
  struct Case {
    const char* matrixFile;
    const char* message;
  };
  const Case cases[] = {
      {"2\n2\n1\t0\t\n0\t1\t\n",
       "[Error]: Proposal matrix of 2 x 2 does not fit 1 parameters, not using imported proposal "
       "matrix.\n"},
      {"1\n1\n-3\t\n", "[Error]: Cholesky decomposition failed, not using imported proposal "
                       "matrix.\n"},
      {"0\n0\n", ""},
  };
  load(layoutM());
  writeFile("p.txt", "Pw@0[m1]: 100\n");
  for (const Case& c : cases) {
    writeFile("_proposal_matrix.txt", c.matrixFile);
    ASSERT_EQ(send("@MCMC|s.txt|3|1|p.txt|1\n"), "@MCMC completed.\n");
    EXPECT_TRUE(printedHas(std::string("Thinning factor: 5\n") + c.message + "**0 *1 *2 \n"))
        << printed_;
    // The period never ended: the imported matrix goes back as it came.
    EXPECT_EQ(readFile("_proposal_matrix.txt"), c.matrixFile);
  }
}

// Every evaluation fails (a negative water depth): MCMC's burn-in cannot
// adapt and ends in deadlock; MCMC_HAARIO, without that rule, stops after
// 1000 failures in a row. Either run ends without its finish line and
// without a proposal matrix, the command fails, and the process answers the
// next request.
TEST_F(MCMCCommand, ARunWhoseEvaluationsAllFailEndsEarly) {
  const std::pair<const char*, const char*> cases[] = {
      {"@MCMC|s.txt|3|1\n", " - \n*** DEADLOCK REACHED WITH ADAPTING THE PROPOSAL DISTRIBUTION ***\n"},
      {"@MCMC_HAARIO|s.txt|3|1\n",
       " - \n*** SAMPLING STOPPED AFTER 1000 CONSECUTIVE FAILED EVALUATIONS ***\n"},
  };
  load(layoutM("", "-1"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    ASSERT_EQ(send(c.first), "@MCMC failed.\n");
    EXPECT_TRUE(printedHas(std::string(c.second) + "Actual parameter values:\n\tPw@0[m1]:\t"))
        << printed_.substr(printed_.size() - 300);
    EXPECT_FALSE(printedHas("sampling finished"));
    EXPECT_FALSE(fileExists("_proposal_matrix.txt"));
    EXPECT_EQ(lines(readFile("s.txt")).size(), 1u);
    EXPECT_EQ(values(), std::vector<double>{100.0});
    EXPECT_EQ(send("@EVAL\n").rfind("@EVAL returned ", 0), 0u);
  }
}

TEST_F(MCMCCommand, ALayoutWithoutParametersHasNothingToSample) {
  std::string layout = layoutM();
  layout.replace(layout.find("    <parameter name=\"Pw@0\""),
                 std::string("    <parameter name=\"Pw@0\" domain=\"m1\" value=\"100\"/>\n").size(), "");
  load(layout);
  ASSERT_EQ(setup->validity(), 2);
  ASSERT_EQ(send("@MCMC|s.txt|3|1\n"), "@MCMC failed.\n");
  EXPECT_EQ(printed_,
            "Diagnosing models...\nPassed\n[Error]: The layout has no parameters to sample.\n");
  EXPECT_FALSE(fileExists("s.txt"));
  EXPECT_FALSE(fileExists("_par_mcmc_best.txt"));
}

}  // namespace
