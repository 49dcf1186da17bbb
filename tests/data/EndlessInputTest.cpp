// Every input that is read in lines (data tables, the tables scripts give
// back, parameter files in both forms, series files) refuses a line longer
// than any real file has, with its own read error: a path to an endless
// device fails at once instead of filling the memory. A modeller (or a
// client of the server) can name such a path by mistake.
#include "data/kOSDataTable.h"
#include "data/kOSSeriesInterface.h"
#include "kernel/kOSParameterManager.h"

#include "support/StdoutCapture.h"
#include "support/TempDirTest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

namespace {

using EndlessInput = TempDirTest;

const char kEndless[] = "/dev/zero";

TEST_F(EndlessInput, EveryLineReadingInputRefusesAnEndlessLine) {
  writeFile("table.txt", "t\ta\n0\t1\n1\t2\n");
  kOSDataTable table("table.txt");
  ASSERT_EQ(table.numRows(), 2);
  kOSParameterManager store;
  store.initParam("a", 1.5);

  struct Case {
    const char* what;
    std::function<void()> read;
    std::string message;
    std::function<void()> check;  // what is left afterwards
  };
  const Case cases[] = {
      {"data table",
       [] {
         kOSDataTable endless(kEndless);
         EXPECT_EQ(endless.numRows(), 0);
         EXPECT_TRUE(endless.getAllIndexes().empty());
       },
       "[Error]: failed to open data file \"/dev/zero\".\n", [] {}},
      {"table read back after a script", [&] { table.reloadFromFile(kEndless); },
       "[Error]: failed to open data file \"/dev/zero\".\n",
       [&] {
         EXPECT_EQ(table.numRows(), 0);
         EXPECT_EQ(table.getAllIndexes().size(), 2u);
       }},
      {"parameter file", [&] { EXPECT_FALSE(store.initFromFile(kEndless)); },
       "[Error]: Failed to read parameter file \"/dev/zero\".\n",
       [&] { EXPECT_EQ(store.plainValues(), std::vector<double>{1.5}); }},
      {"tab-delimited parameter file", [&] { EXPECT_FALSE(store.initFromTabDelimitedFile(kEndless)); },
       "[Error]: Failed to read parameter file \"/dev/zero\".\n",
       [&] { EXPECT_EQ(store.plainValues(), std::vector<double>{1.5}); }},
      {"series file",
       [] {
         std::ifstream series(kEndless);
         EXPECT_TRUE(kOSSeriesInterface::readALine(&series).empty());
         EXPECT_TRUE(series.fail());  // and stays failed: no next run reads on
         EXPECT_TRUE(kOSSeriesInterface::readALine(&series).empty());
       },
       "", [] {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StdoutCapture capture;
    c.read();
    EXPECT_EQ(capture.release(), c.message);
    c.check();
  }
}

}  // namespace
