// The command help: the whole text against a file written out by hand, and
// the keyword filter.
#include "app/help.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExpectedHelp.h"
#include "support/StdoutCapture.h"

namespace {

std::string helpFor(const std::string& search) {
  StdoutCapture capture;
  printHelp(search);
  return capture.release();
}

// The keywords of the entries in the order the help prints them.
const std::vector<std::string> kHelpOrder = {
    "RUN",        "RUN_VESTRA",  "CAL",        "EVAL",      "SENS_LOC",       "SENS_REG",
    "CONF_VESTRA", "INFO",       "MCMC",       "MCMC_HAARIO", "SAMPLE_HIST",  "RUN_SAMPLE",
    "HELP",       "SEQ_CAL",     "SEQ_INP",    "DO_SERIES", "DO_PRED_SERIES", "DO_BEST_SERIES"};

// The expected file cut into its entries: each ends with its empty line.
std::vector<std::string> expectedEntries() {
  const std::string all = expectedHelp();
  const std::string usageEnd = "Available commands:\n\n";
  size_t pos = all.find(usageEnd);
  EXPECT_NE(pos, std::string::npos);
  pos += usageEnd.size();
  std::vector<std::string> entries;
  while (pos < all.size()) {
    size_t end = all.find("\n\n", pos);
    EXPECT_NE(end, std::string::npos);
    entries.push_back(all.substr(pos, end + 2 - pos));
    pos = end + 2;
  }
  return entries;
}

TEST(Help, EmptySearchPrintsUsageAndEveryEntryExactly) {
  const std::string expected = expectedHelp();
  ASSERT_FALSE(expected.empty()) << "expected help file missing";
  EXPECT_EQ(helpFor(""), expected);
  EXPECT_EQ(expectedEntries().size(), kHelpOrder.size());
}

// A title begins with the keyword that runs the command, so that a user can
// copy it from the help.
TEST(Help, EveryTitleBeginsWithItsKeyword) {
  const std::string all = helpFor("");
  const std::string usageEnd = "Available commands:\n\n";
  size_t pos = all.find(usageEnd);
  ASSERT_NE(pos, std::string::npos);
  pos += usageEnd.size();
  for (const std::string& keyword : kHelpOrder) {
    SCOPED_TRACE(keyword);
    ASSERT_LT(pos, all.size());
    EXPECT_EQ(all.compare(pos, keyword.size() + 3, keyword + " - "), 0)
        << all.substr(pos, all.find('\n', pos) - pos);
    pos = all.find("\n\n", pos);
    ASSERT_NE(pos, std::string::npos);
    pos += 2;
  }
  EXPECT_EQ(pos, all.size());
}

TEST(Help, SearchPrintsOnlyEntriesWhoseKeywordContainsIt) {
  const std::vector<std::string> entries = expectedEntries();
  ASSERT_EQ(entries.size(), kHelpOrder.size());
  struct Case {
    std::string search;
    std::vector<std::string> keywords;
  };
  const Case cases[] = {
      {"mcmc", {"MCMC", "MCMC_HAARIO"}},
      // Titles are not searched: DO_SERIES mentions a sample only there.
      {"sample", {"SAMPLE_HIST", "RUN_SAMPLE"}},
      {"cal", {"CAL", "SEQ_CAL"}},
      {"Run", {"RUN", "RUN_VESTRA", "RUN_SAMPLE"}},
      {"_", {"RUN_VESTRA", "SENS_LOC", "SENS_REG", "CONF_VESTRA", "MCMC_HAARIO", "SAMPLE_HIST",
             "RUN_SAMPLE", "SEQ_CAL", "SEQ_INP", "DO_SERIES", "DO_PRED_SERIES",
             "DO_BEST_SERIES"}},
      {"HELP", {"HELP"}},
      {"do_best_series", {"DO_BEST_SERIES"}},
  };
  for (const Case& c : cases) {
    std::string expected;
    for (const std::string& keyword : c.keywords) {
      for (size_t i = 0; i < kHelpOrder.size(); ++i) {
        if (kHelpOrder[i] == keyword) expected += entries[i];
      }
    }
    EXPECT_EQ(helpFor(c.search), expected) << "search \"" << c.search << "\"";
  }
}

TEST(Help, SearchWithoutMatchPrintsOnlyTheUpperCasedSearch) {
  const std::pair<std::string, std::string> cases[] = {
      {"xyz", "No command found with \"XYZ\".\n"},
      // Nothing is trimmed: the blank keeps "RUN " from matching.
      {"run ", "No command found with \"RUN \".\n"},
      // Only a to z are folded.
      {"\xc3\xa9-1", "No command found with \"\xc3\xa9-1\".\n"},
      {"RUNX", "No command found with \"RUNX\".\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(helpFor(c.first), c.second) << c.first;
}

}  // namespace
