// Requests on the shipped example (examples/oecd_308_A.xml, copied as
// layout.xml) with the reply each gets and whether it was carried out (the
// offline exit status 0). The same table drives the command interpreter in
// process, the program offline and the program over the server.
//
// The cases run in this order on one layout: first every request that is
// not carried out, none of which may change a file or the parameter store,
// then the ones that are, which build on each other (DO_SERIES reads the
// sample of MCMC).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace replycases {

struct ReplyCase {
  std::vector<std::string> command;  // keyword and parameters
  std::string reply;                 // the whole reply, "@" and line feed included
  bool carriedOut;                   // offline exit status 0, else 1
  std::string shown;                 // a text the console shows ("": nothing in particular)
  std::string notShown;              // a text the console must not show ("": no such text)
};

// The best file that a sampler's run left: no failure may replace it.
inline const char* const kEarlierBest = "kwpm: 0.07\n";

inline std::vector<ReplyCase> replyCases() {
  const std::string readError = "[Error]: Failed to read parameter file \"nosuch.txt\".\n";
  return {
      // Parameters that were never loaded are not scored: the reply is that
      // of a failed evaluation, not the score of the layout's own values.
      {{"EVAL", "nosuch.txt"}, "@EVAL returned 1.79769e+308\n", false, readError,
       "Diagnosing models"},
      {{"RUN", "/nonexistent/x.txt"}, "@RUN failed.\n", false,
       "[Error]: Failed to write data table to \"/nonexistent/x.txt\".\n", ""},
      // No calibration from the layout's values, no out.txt.
      {{"CAL", "nosuch.txt", "out.txt"}, "@CAL failed.\n", false, readError,
       "Nelder-Mead Simplex Optimization"},
      // A file without a "name: value" line loads nothing: the best files of
      // a sampler's run stay.
      {{"DO_BEST_SERIES", "layout.xml"}, "@DO_BEST_SERIES failed.\n", false,
       "[Error]: Parameter file \"layout.xml\" holds no parameter.\n", "Diagnosing models"},
      // A column named twice: every row is skipped, nothing runs.
      {{"RUN_SAMPLE", "twice.txt", "runs.txt"}, "@RUN_SAMPLE failed.\n", false,
       "[Error]: Failed to load parameter sample from file \"twice.txt\".\n",
       "Running sample simulations"},
      // RUN_VESTRA's tab-form file replaces the whole store: a sample file
      // (whose rows read as keys 0, 1, ...) or a colon-form file (whose
      // keys end in ":") sets no parameter of the layout and is refused.
      {{"RUN_VESTRA", "sample.txt", "out.txt"}, "@RUN_VESTRA failed.\n", false,
       "[Error]: Parameter file \"sample.txt\" sets no parameter of the layout; nothing is "
       "loaded.\n",
       "Diagnosing models"},
      {{"RUN_VESTRA", "kwpn.txt", "out.txt"}, "@RUN_VESTRA failed.\n", false,
       "[Error]: Parameter file \"kwpn.txt\" sets no parameter of the layout; nothing is "
       "loaded.\n",
       "Diagnosing models"},
      {{"RUN_VESTRA", "layout.xml", "out.txt"}, "@RUN_VESTRA failed.\n", false,
       "[Error]: Parameter file \"layout.xml\" holds no parameter.\n", "Diagnosing models"},
      // A misspelt target: nothing runs, no report is written.
      {{"SENS_LOC", "Pw_smi", "0.1", "out.txt"}, "@SENS_LOC failed.\n", false,
       "[Error]: Local sensitivity analysis failed: column Pw_smi does not exist.\n",
       "Data error"},
      {{"MCMC", "s.txt", "0", "1"}, "@Iteration count is not a valid number.\n", false, "", ""},
      {{"FOO"}, "@I don't understand your command (\"@FOO\n\")\n", false, "", ""},
      // A misspelt name is loaded (it would be fitted as a parameter of its
      // own) with a warning; the score is that of the layout's values.
      {{"EVAL", "kwpn.txt"}, "@EVAL returned 86.5102\n", true,
       "[Warning]: Parameter kwpn of file \"kwpn.txt\" is taken by no model and no evaluation "
       "setting of the layout.\n",
       ""},
      // A fixed parameter of the model is set without a warning.
      {{"EVAL", "koc.txt"}, "@EVAL returned 86.5843\n", true, "", "[Warning]: Parameter"},
      {{"RUN", "run.txt"}, "@RUN completed.\n", true, "", ""},
      {{"CAL", "start_parameters.txt", "cal.txt"}, "@CAL completed.\n", true, "", ""},
      {{"SENS_LOC", "Pw_sim", "sens.txt"}, "@SENS_LOC completed.\n", true, "", ""},
      {{"MCMC", "s.txt", "20", "5"}, "@MCMC completed.\n", true, "\nMCMC sampling finished.\n",
       ""},
      {{"DO_SERIES", "s.txt", "5"}, "@DO_SERIES completed.\n", true, "", ""},
      // Last: it replaces the store. One key the layout does not take is
      // warned of.
      {{"RUN_VESTRA", "tab.txt", "vestra.txt"}, "@RUN_VESTRA completed.\n", true,
       "[Warning]: Parameter kwpn of file \"tab.txt\" is taken by no model and no evaluation "
       "setting of the layout.\n",
       ""},
  };
}

// The outputs that no failure above may write.
inline const std::vector<std::string> kNeverWrittenByAFailure = {
    "out.txt", "runs.txt", "_calibration_progress.tmp", "_proposal_matrix.txt"};

// The request of a case: "@", the keyword, "|" and each parameter, a line
// feed.
inline std::string requestOf(const ReplyCase& c) {
  std::string request = "@" + c.command[0];
  for (size_t i = 1; i < c.command.size(); ++i) request += "|" + c.command[i];
  return request + "\n";
}

// Checks what the request printed, and that one not carried out wrote
// nothing.
inline void expectConsoleAndFiles(const ReplyCase& c, const std::string& printed) {
  if (!c.shown.empty()) {
    EXPECT_NE(printed.find(c.shown), std::string::npos) << printed;
  }
  if (!c.notShown.empty()) {
    EXPECT_EQ(printed.find(c.notShown), std::string::npos) << printed;
  }
  if (c.carriedOut) return;
  for (const std::string& file : kNeverWrittenByAFailure) {
    EXPECT_FALSE(std::filesystem::exists(file)) << file;
  }
  std::ifstream best("_par_mcmc_best.txt", std::ios::binary);
  std::ostringstream text;
  text << best.rdbuf();
  EXPECT_EQ(text.str(), kEarlierBest);
}

// Copies the example into the working directory (the layout as layout.xml)
// and writes the files that the cases read. The plug-in is the caller's.
inline void writeReplyCaseFiles() {
  namespace fs = std::filesystem;
  const fs::path examples = fs::path(LR_SOURCE_DIR) / "examples";
  fs::copy_file(examples / "oecd_308_A.xml", "layout.xml");
  fs::copy_file(examples / "oecd_308_data.txt", "oecd_308_data.txt");
  fs::copy_file(examples / "start_parameters.txt", "start_parameters.txt");
  const std::pair<const char*, const char*> files[] = {
      {"twice.txt", "step\tkwpm\tkwpm\n0\t0.05\t0.05\n1\t0.06\t0.06\n"},
      {"sample.txt", "step\tkwpm\tkspm\tkwmc\tksmc\tD_p\tD_m\tEvaluation\n"
                     "0\t0.05\t0.03\t0.04\t0.02\t0.005\t0.005\t86.5\n"
                     "1\t0.051\t0.031\t0.041\t0.021\t0.0051\t0.0051\t86.9\n"},
      {"tab.txt", "kwpm\t0.05\nkspm\t0.03\nkwmc\t0.04\nksmc\t0.02\nD_p\t0.005\n"
                  "D_m\t0.005\nkwpn\t0.1\n"},
      {"kwpn.txt", "kwpn: 0.1\n"},
      {"koc.txt", "Koc: 60\n"},
      {"_par_mcmc_best.txt", kEarlierBest},
  };
  for (const auto& file : files) std::ofstream(file.first, std::ios::binary) << file.second;
}

}  // namespace replycases
