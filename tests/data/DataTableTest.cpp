// The data table in memory: the row cursor with its ports, the column
// operations and the time column.
#include "data/kOSDataTable.h"
#include "support/StdoutCapture.h"
#include "support/TempDirTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Each test builds its tables through this fixture. makeTable always writes the same file name, so
// the file holds only the text of the latest call.
class DataTable : public TempDirTest {
protected:
  // A table read from the given file text.
  static std::unique_ptr<kOSDataTable> makeTable(const std::string& text) {
    writeFile("table.txt", text);
    // The table reads the file named here, so the text must be written first, as the line above
    // does.
    return std::unique_ptr<kOSDataTable>(new kOSDataTable("table.txt"));
  }

  // Three rows of t, a and b.
  static std::unique_ptr<kOSDataTable> threeRows() {
    // Row r holds t = r, a = 10 + r and b = 20 + r, so a value shows which row it came from: row 1
    // is 1, 11, 21.
    return makeTable("t a b\n0 10 20\n1 11 21\n2 12 22\n");
  }

  // Returns the committed contents of a column, not what its port holds now. The pointer is
  // dereferenced unchecked, so the name must belong to a column.
  static std::vector<double> stored(kOSDataTable& table, const std::string& name) {
    return *table.vectorForColumn(name);
  }
};

// ---- Cursor -------------------------------------------------------------------

TEST_F(DataTable, SetRowToTheCurrentRowNeitherCommitsNorReloads) {
  auto table = threeRows();
  double* a = table->portForColumn("a");
  table->setRow(1);
  EXPECT_EQ(*a, 11.0);

  *a = 99.0;
  (*table->vectorForColumn("a"))[1] = 55.0;
  // Row 1 is already current, so this call does nothing. The port keeps 99, which was never
  // stored, and the vector keeps 55, which was never loaded.
  table->setRow(1);
  EXPECT_EQ(*a, 99.0) << "the row must not be reloaded";
  EXPECT_EQ(table->valueForColumn("a", 1), 55.0) << "the row must not be committed";

  // commit writes the ports into the current row, replacing the 55 with 99, and it does not move
  // the cursor.
  table->commit();
  EXPECT_EQ(table->valueForColumn("a", 1), 99.0);
  EXPECT_EQ(table->pos(), 1);
}

TEST_F(DataTable, MovingTheCursorStoresThePortsAndLoadsTheNewRow) {
  auto table = threeRows();
  double* a = table->portForColumn("a");
  double* b = table->portForColumn("b");
  table->setRow(2);
  *a = -1.0;
  // Leaving row 2 stores both ports into it: a becomes -1 and b stays 22. Only then are the values
  // of row 0 loaded.
  table->setRow(0);
  EXPECT_EQ(table->pos(), 0);
  EXPECT_EQ(*a, 10.0);
  EXPECT_EQ(*b, 20.0);
  EXPECT_EQ(stored(*table, "a"), (std::vector<double>{10, 11, -1}));
}

// Values that compare equal (or unequal) to what the row holds and still differ
// from it must reach the row bit for bit.
TEST_F(DataTable, LeavingARowStoresEveryPortValueExactly) {
  // The second row lets stepRow leave row 0 and still find a row to go to.
  auto table = makeTable("a b c\n0 1 2\n5 5 5\n");
  table->rewind();
  *table->portForColumn("a") = -0.0;
  *table->portForColumn("b") = std::nan("");
  *table->portForColumn("c") = 2.0;  // unchanged
  // -0.0 compares equal to 0.0, and NaN compares equal to nothing. The checks below therefore look
  // at the sign bit and at NaN-ness, not at equality.
  table->stepRow();
  EXPECT_TRUE(std::signbit(table->valueForColumn("a", 0)));
  EXPECT_TRUE(std::isnan(table->valueForColumn("b", 0)));
  EXPECT_EQ(table->valueForColumn("c", 0), 2.0);
  // And back: a NaN row value replaced by a number.
  table->rewind();
  EXPECT_TRUE(std::isnan(*table->portForColumn("b")));
  *table->portForColumn("b") = 3.0;
  // A row is current here, so -1 commits row 0 before the ports are cleared. Compare the case with
  // no current row, where -1 leaves the ports untouched.
  table->setRow(-1);
  EXPECT_EQ(table->valueForColumn("b", 0), 3.0);
}

TEST_F(DataTable, OutOfRangeRowsCommitAndLeaveEveryPortAtZero) {
  // 3 equals the row count, so it is already out of range. Every value ends with pos -1 and zeroed
  // ports, after row 1 has been committed with b = 7.5.
  for (int row : {-1, -7, 3, 100}) {
    auto table = threeRows();
    table->setRow(1);
    *table->portForColumn("b") = 7.5;
    table->setRow(row);
    EXPECT_EQ(table->pos(), -1) << "row " << row;
    for (const char* name : {"t", "a", "b"}) EXPECT_EQ(*table->portForColumn(name), 0.0);
    EXPECT_EQ(table->valueForColumn("b", 1), 7.5);
  }
}

TEST_F(DataTable, WithoutACurrentRowStepAndMinusOneLeaveThePortsAlone) {
  auto table = threeRows();
  double* a = table->portForColumn("a");
  *a = 4.0;
  // A fresh table has no current row, and stepRow does not start at row 0 on its own. A walk must
  // begin with rewind or setRow.
  EXPECT_EQ(table->stepRow(), -1);
  table->setRow(-1);
  EXPECT_EQ(*a, 4.0);
  // With no row current, the 4 written to the port is stored nowhere.
  EXPECT_EQ(stored(*table, "a"), (std::vector<double>{10, 11, 12}));
  // Any other row outside the table clears the ports.
  table->setRow(3);
  EXPECT_EQ(*a, 0.0);
}

TEST_F(DataTable, StepRowWalksToTheEndAndCommitsTheLastRow) {
  auto table = threeRows();
  double* a = table->portForColumn("a");
  // rewind loads row 0. The loop only sees the rows that stepRow returns, which are 1 and 2, so
  // row 0 keeps its a of 10.
  table->rewind();
  std::vector<int> visited;
  int row;
  while ((row = table->stepRow()) != -1) {
    visited.push_back(row);
    EXPECT_EQ(*table->portForColumn("t"), row);
    *a = 100.0 + row;
  }
  EXPECT_EQ(visited, (std::vector<int>{1, 2}));
  EXPECT_EQ(table->pos(), -1);
  EXPECT_EQ(*a, 0.0);
  // The last stepRow commits 102 into row 2 before it returns -1 and zeroes the ports.
  EXPECT_EQ(stored(*table, "a"), (std::vector<double>{10, 101, 102}));
}

TEST_F(DataTable, OneRowAndEmptyTables) {
  auto one = makeTable("t\n5\n");
  one->rewind();
  EXPECT_EQ(one->pos(), 0);
  // rewind to row 0 of a one-row table leaves no next row, so stepRow gives -1 at once.
  EXPECT_EQ(one->stepRow(), -1);

  auto none = makeTable("t a\n");
  // A header with no data lines gives a table with columns but zero rows. rewind then finds no row
  // 0 and leaves pos at -1.
  EXPECT_EQ(none->numRows(), 0);
  none->rewind();
  EXPECT_EQ(none->pos(), -1);
  EXPECT_EQ(none->stepRow(), -1);
}

TEST_F(DataTable, ValueForColumnReadsStoredValuesOnly) {
  auto table = threeRows();
  table->setRow(1);
  *table->portForColumn("a") = 3.0;
  EXPECT_EQ(table->valueForColumn("a", 1), 11.0);
  table->commit();
  EXPECT_EQ(table->valueForColumn("a", 1), 3.0);
  // Out-of-range rows and unknown names both read as 0.0, which cannot be told apart from a stored
  // zero.
  EXPECT_EQ(table->valueForColumn("a", -1), 0.0);
  EXPECT_EQ(table->valueForColumn("a", 3), 0.0);
  EXPECT_EQ(table->valueForColumn("zz", 0), 0.0);
}

// ---- Lookups ------------------------------------------------------------------

TEST_F(DataTable, LookupsOfUnknownNamesAndCellsFailQuietly) {
  auto table = threeRows();
  StdoutCapture capture;
  double modelCell = 0.0;
  EXPECT_EQ(table->getColIndex("zz"), -1);
  EXPECT_FALSE(table->hasColumnWithName("zz"));
  EXPECT_FALSE(table->hasColumnWithName(""));
  EXPECT_EQ(table->portForColumn("zz"), nullptr);
  EXPECT_EQ(table->vectorForColumn("zz"), nullptr);
  // columnForPort matches by address, so a pointer the table did not hand out gives "".
  EXPECT_EQ(table->columnForPort(&modelCell), "");
  EXPECT_EQ(table->columnForPort(nullptr), "");
  EXPECT_EQ(table->colNameForIndex(3), "");
  EXPECT_EQ(table->colNameForIndex(-1), "");
  // No column is the time column until setTField is called.
  EXPECT_EQ(table->timePort(), nullptr);
  EXPECT_EQ(table->timeColumn(), "");
  EXPECT_EQ(capture.release(), "");

  EXPECT_EQ(table->columnForPort(table->portForColumn("b")), "b");
  EXPECT_EQ(table->colNameForIndex(1), "a");
  EXPECT_EQ(table->getAllIndexes(), (std::vector<int>{0, 1, 2}));
}

// ---- Time column --------------------------------------------------------------

TEST_F(DataTable, TimeColumnByNameAndByIndex) {
  auto table = threeRows();
  table->setTField("a");
  EXPECT_EQ(table->timePort(), table->portForColumn("a"));
  EXPECT_EQ(table->timeColumn(), "a");

  // An index outside 0..2 is ignored and the earlier time column stays. By contrast, an unknown
  // name clears the time column.
  table->setTField(5);  // out of range: unchanged
  table->setTField(-1);
  EXPECT_EQ(table->timeColumn(), "a");
  table->setTField(0);
  EXPECT_EQ(table->timeColumn(), "t");

  table->setTField("nothing");
  EXPECT_EQ(table->timePort(), nullptr);
  EXPECT_EQ(table->timeColumn(), "");
}

TEST_F(DataTable, IndexesForColumnNamesPutTheTimeColumnFirst) {
  auto table = makeTable("a t b c\n");
  const std::vector<std::string> names = {"c", "zz", "t", "a", "c"};
  // The header is a t b c. The unknown zz is dropped and the duplicate c is kept twice, giving {3,
  // 1, 0, 3}.
  EXPECT_EQ(table->getIndexesForColNames(names), (std::vector<int>{3, 1, 0, 3}));
  table->setTField("t");
  // Once t is the time column, its index 1 moves to the front and is not repeated where t was
  // listed.
  EXPECT_EQ(table->getIndexesForColNames(names), (std::vector<int>{1, 3, 0, 3}));
  // Even an empty list yields the time column.
  EXPECT_EQ(table->getIndexesForColNames({}), (std::vector<int>{1}));
}

// ---- Adding, copying and deleting columns ---------------------------------------

TEST_F(DataTable, AddColumnWhileARowIsCurrent) {
  auto table = threeRows();
  table->setRow(2);
  // The new column is appended at index 3, with zeros in every row and in its port. The cursor
  // stays on row 2.
  table->addColumn("new", true);
  EXPECT_EQ(table->getColIndex("new"), 3);
  EXPECT_EQ(table->pos(), 2);
  EXPECT_EQ(*table->portForColumn("new"), 0.0);
  EXPECT_EQ(stored(*table, "new"), (std::vector<double>{0, 0, 0}));
  // The new port belongs to the current row like every other.
  *table->portForColumn("new") = 8.0;
  // Leaving row 2 commits the new port's 8 into that row.
  table->setRow(0);
  EXPECT_EQ(stored(*table, "new"), (std::vector<double>{0, 0, 8}));
}

TEST_F(DataTable, AddColumnOfAnExistingName) {
  auto table = threeRows();
  double* oldPort = table->portForColumn("a");
  {
    StdoutCapture capture;
    table->addColumn("a", true);
    EXPECT_EQ(capture.release(), "[Warning]: Column a already exists.\n");
  }
  EXPECT_EQ(table->getAllIndexes().size(), 3u);

  // Without the warning the name moves to a new column; the old one is nameless.
  StdoutCapture capture;
  // With warn false the name is taken by a new column at index 3. The old column at index 1 keeps
  // its values and its port, but it loses its name.
  table->addColumn("a", false);
  EXPECT_EQ(capture.release(), "");
  EXPECT_EQ(table->getColIndex("a"), 3);
  EXPECT_EQ(table->colNameForIndex(1), "");
  EXPECT_EQ(table->columnForPort(oldPort), "");
  EXPECT_EQ(stored(*table, "a"), (std::vector<double>{0, 0, 0}));
  table->setRow(1);
  // The nameless column's port still loads its row values: 11 for row 1.
  EXPECT_EQ(*oldPort, 11.0);
}

TEST_F(DataTable, CopyColumnOntoAnExistingColumnKeepsItsPort) {
  for (bool warn : {true, false}) {
    auto table = threeRows();
    double* destination = table->portForColumn("b");
    StdoutCapture capture;
    // warn only decides whether the overwrite warning is printed. Either way, b's stored values
    // become a's while b keeps its index and port.
    table->copyColumn("a", "b", warn);
    EXPECT_EQ(capture.release(), warn ? "[Warning]: Column b will be overwritten.\n" : "");
    EXPECT_EQ(table->getColIndex("b"), 2);
    EXPECT_EQ(table->portForColumn("b"), destination);
    EXPECT_EQ(stored(*table, "b"), (std::vector<double>{10, 11, 12}));
    // A writer holding the old port still reaches the column.
    table->setRow(0);
    *destination = 5.0;
    table->commit();
    EXPECT_EQ(table->valueForColumn("b", 0), 5.0);
    // a still holds 10 after b's row 0 became 5, so the copy does not tie the two columns
    // together.
    EXPECT_EQ(table->valueForColumn("a", 0), 10.0);
  }
}

TEST_F(DataTable, CopyColumnToANewColumnCopiesStoredValuesOnly) {
  auto table = threeRows();
  table->setRow(1);
  *table->portForColumn("a") = 77.0;  // not committed: not copied
  StdoutCapture capture;
  // A new destination is appended at index 3 without a warning. It gets the stored vector of a, so
  // the uncommitted 77 is not copied.
  table->copyColumn("a", "a base", true);
  EXPECT_EQ(capture.release(), "");
  EXPECT_EQ(table->getColIndex("a base"), 3);
  EXPECT_EQ(stored(*table, "a base"), (std::vector<double>{10, 11, 12}));
}

TEST_F(DataTable, CopyColumnFromAnUnknownSourceCreatesNothing) {
  auto table = threeRows();
  StdoutCapture capture;
  table->copyColumn("zz", "copy", true);
  // An unknown source prints a warning, and the destination is not created.
  EXPECT_EQ(capture.release(), "[Warning]: Column zz does not exist.\n");
  EXPECT_FALSE(table->hasColumnWithName("copy"));
}

TEST_F(DataTable, DeleteColumnClosesUpTheIndexes) {
  auto table = makeTable("a b c t d\n1 2 3 4 5\n6 7 8 9 10\n");
  table->setTField("t");
  table->setRow(1);
  StdoutCapture capture;
  // Deleting b moves c, t and d down one index each. The time column follows t to index 2, and the
  // cursor stays on row 1.
  table->deleteColumn("b");
  // text() keeps the capture open, so the output of the later deletions is checked with this one.
  EXPECT_EQ(capture.text(), "");
  EXPECT_EQ(table->getAllIndexes().size(), 4u);
  EXPECT_EQ(table->getColIndex("a"), 0);
  EXPECT_EQ(table->getColIndex("c"), 1);
  EXPECT_EQ(table->getColIndex("t"), 2);
  EXPECT_EQ(table->getColIndex("d"), 3);
  EXPECT_EQ(table->timeColumn(), "t");
  EXPECT_EQ(table->timePort(), table->portForColumn("t"));
  EXPECT_EQ(table->pos(), 1);
  EXPECT_EQ(*table->timePort(), 9.0);
  EXPECT_EQ(stored(*table, "c"), (std::vector<double>{3, 8}));
  EXPECT_EQ(stored(*table, "d"), (std::vector<double>{5, 10}));

  // The time column is refused; an unknown name is passed over silently.
  table->deleteColumn("t");
  table->deleteColumn("zz");
  EXPECT_EQ(capture.release(), "[Error]: Cannot delete time column \"t\".\n");
  EXPECT_EQ(table->getColIndex("t"), 2);

  // A column added afterwards takes the last index, shared with no name.
  table->addColumn("e", true);
  EXPECT_EQ(table->getColIndex("e"), 4);
  for (int index = 0; index < 5; ++index) EXPECT_NE(table->colNameForIndex(index), "");
}

// Links, filters and comparisons keep raw pointers to ports and value vectors
// from the loading of a layout on, while the analyses add and delete columns.
TEST_F(DataTable, PortsAndValueVectorsNeverMoveWhileColumnsComeAndGo) {
  auto table = threeRows();
  table->setTField("t");
  std::vector<double*> ports;
  std::vector<std::vector<double>*> vectors;
  for (const char* name : {"t", "a", "b"}) {
    ports.push_back(table->portForColumn(name));
    vectors.push_back(table->vectorForColumn(name));
  }
  for (int k = 0; k < 200; ++k) table->addColumn("extra " + std::to_string(k), true);
  // Only the 100 odd-numbered extras remain.
  for (int k = 0; k < 200; k += 2) table->deleteColumn("extra " + std::to_string(k));
  table->copyColumn("a", "copy", true);
  table->deleteColumn("a");
  table->addColumn("a", true);  // a new column under the old name

  EXPECT_EQ(table->portForColumn("t"), ports[0]);
  EXPECT_EQ(table->portForColumn("b"), ports[2]);
  EXPECT_EQ(table->vectorForColumn("t"), vectors[0]);
  EXPECT_EQ(table->vectorForColumn("b"), vectors[2]);
  EXPECT_EQ(table->timePort(), ports[0]);

  // Writing through the kept pointers reaches the columns (ASan watches the
  // memory behind them).
  table->setRow(1);
  *ports[2] = 42.0;
  (*vectors[0])[2] = 9.0;
  // Leaving row 1 stores the 42 written to b's port. Loading row 2 then brings the 9 written
  // straight into t's vector through the port kept earlier.
  table->setRow(2);
  EXPECT_EQ(*ports[0], 9.0);
  EXPECT_EQ(table->valueForColumn("b", 1), 42.0);
  EXPECT_EQ(stored(*table, "copy"), (std::vector<double>{10, 11, 12}));
  // t, b, the 100 odd extras, copy, a.
  EXPECT_EQ(table->getColIndex("extra 199"), 2 + 99);
  EXPECT_EQ(table->getColIndex("a"), 103);
}

}  // namespace
