// Inputs that never end. A modeller (or a client of the server) can name a
// device by mistake: every input reader (data tables, the tables scripts give
// back, parameter files in both forms, series files, the proposal matrix)
// refuses a character or block device with one line before reading it, and
// changes nothing. An endless pipe is no device: the line readers stop it at
// a line longer than any real file has, with their own read error.
#include "analyses/covarianceMatrices.h"
#include "data/kOSDataTable.h"
#include "data/kOSSeriesInterface.h"
#include "kernel/kOSParameterManager.h"

#include "support/PipedCommand.h"
#include "support/StdoutCapture.h"
#include "support/TempDirTest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace {

using EndlessInput = TempDirTest;

// What an input reader does with a path, and what it leaves afterwards.
struct Reader {
  const char* what;
  std::function<void(const std::string&)> read;
  // Its message when the input cannot be read to its end, "%s" standing for
  // the path.
  std::string readError;
  std::function<void()> check;
};

std::string refusal(const std::string& path) {
  return "[Error]: \"" + path + "\" is a device, not a file, and is not read.\n";
}

class Inputs {
public:
  Inputs() {
    std::ofstream("table.txt") << "t\ta\n0\t1\n1\t2\n";
    table.reset(new kOSDataTable("table.txt"));
    store.initParam("a", 1.5);
  }

  std::vector<Reader> readers() {
    return {
        {"data table",
         [](const std::string& path) {
           kOSDataTable endless(path, true);
           EXPECT_EQ(endless.numRows(), 0);
           EXPECT_TRUE(endless.getAllIndexes().empty());
         },
         "[Error]: failed to open data file \"%s\".\n", [] {}},
        {"table read back after a script", [this](const std::string& path) { table->reloadFromFile(path); },
         "[Error]: failed to open data file \"%s\".\n",
         [this] { EXPECT_EQ(table->getAllIndexes().size(), 2u); }},
        {"parameter file", [this](const std::string& path) { EXPECT_FALSE(store.initFromFile(path)); },
         "[Error]: Failed to read parameter file \"%s\".\n",
         [this] { EXPECT_EQ(store.plainValues(), std::vector<double>{1.5}); }},
        {"tab-delimited parameter file",
         [this](const std::string& path) { EXPECT_FALSE(store.initFromTabDelimitedFile(path)); },
         "[Error]: Failed to read parameter file \"%s\".\n",
         [this] { EXPECT_EQ(store.plainValues(), std::vector<double>{1.5}); }},
    };
  }

  std::unique_ptr<kOSDataTable> table;
  kOSParameterManager store;
};

std::string withPath(std::string message, const std::string& path) {
  const size_t at = message.find("%s");
  if (at != std::string::npos) message.replace(at, 2, path);
  return message;
}

TEST_F(EndlessInput, EveryInputReaderRefusesADevice) {
  Inputs inputs;
  for (const char* device : {"/dev/urandom", "/dev/zero"}) {
    for (const Reader& reader : inputs.readers()) {
      SCOPED_TRACE(std::string(reader.what) + " " + device);
      StdoutCapture capture;
      reader.read(device);
      EXPECT_EQ(capture.release(), refusal(device));
      reader.check();
    }
    // The reload changed nothing either: the rows are those of the file.
    EXPECT_EQ(inputs.table->numRows(), 2);

    SCOPED_TRACE(device);
    {
      // An input series link to a device is not made; an output may go there.
      kOSSeriesInterface series(inputs.table.get());
      StdoutCapture capture;
      series.addSeriesLink("a", device, false);
      EXPECT_EQ(capture.release(), refusal(device));
      EXPECT_TRUE(series.seriesLinks().empty());
      series.addSeriesLink("a", "/dev/null", true);
      EXPECT_EQ(series.seriesLinks().size(), 1u);
    }
    StdoutCapture capture;
    EXPECT_EQ(LoadMatrix(device).size(), 0);
    EXPECT_EQ(capture.release(), refusal(device));
  }
}

TEST_F(EndlessInput, AnEndlessPipeIsStoppedByTheLineLimit) {
  Inputs inputs;
  for (const Reader& reader : inputs.readers()) {
    SCOPED_TRACE(reader.what);
    PipedCommand zeros("head -c 100000000 /dev/zero");
    StdoutCapture capture;
    reader.read(zeros.path());
    EXPECT_EQ(capture.release(), withPath(reader.readError, zeros.path()));
    reader.check();
  }
  // A reload that stopped short leaves no rows rather than a part of a table.
  EXPECT_EQ(inputs.table->numRows(), 0);

  // A series file: the line fails the stream for good, so no next run reads on.
  PipedCommand zeros("head -c 100000000 /dev/zero");
  std::ifstream series(zeros.path());
  StdoutCapture capture;
  EXPECT_TRUE(kOSSeriesInterface::readALine(&series).empty());
  EXPECT_TRUE(series.fail());
  EXPECT_TRUE(kOSSeriesInterface::readALine(&series).empty());
  EXPECT_EQ(capture.release(), "");
}

}  // namespace
