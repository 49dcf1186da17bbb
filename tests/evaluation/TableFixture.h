// Data tables for the evaluation tests, written into a fresh working
// directory and read back the way the layout reads its data file.
#pragma once

#include "data/kOSDataTable.h"
#include "support/TempDirTest.h"

#include <memory>
#include <string>

class TableTest : public TempDirTest {
protected:
  // A table from the text (first line the column names), with `time` as its
  // time column when given.
  std::unique_ptr<kOSDataTable> makeTable(const std::string& text, const std::string& time = "t") {
    writeFile("table.txt", text);
    std::unique_ptr<kOSDataTable> table(new kOSDataTable("table.txt"));
    if (!time.empty()) table->setTField(time);
    return table;
  }
};
