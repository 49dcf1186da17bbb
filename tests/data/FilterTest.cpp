// Moving-window filters over a data table: every statistic against values
// worked out by hand, windows cut at the table's edges, empty windows, NaN in
// the source, in-place filtering and the setters' refusals.
#include "data/kOSDataTable.h"
#include "data/kOSFilter.h"

#include "support/StdoutCapture.h"
#include "support/TempDirTest.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
// Results are short sums and means of small numbers; only rounding differs.
const double kTolerance = 1e-12;

class FilterTest : public TempDirTest {
protected:
  // A table with the columns t, x (the given values) and y (zeros).
  std::unique_ptr<kOSDataTable> table(const std::vector<double>& x) {
    std::string text = "t\tx\ty\n";
    for (size_t i = 0; i < x.size(); ++i) {
      char line[128];
      std::snprintf(line, sizeof line, "%zu\t%.17g\t0\n", i, x[i]);
      text += line;
    }
    writeFile("table.dat", text);
    return std::make_unique<kOSDataTable>("table.dat");
  }

  static bool configure(kOSFilter& f, kOSDataTable* t, const std::string& src,
                        const std::string& dest, const std::string& function, int length,
                        int center) {
    return f.setDataTable(t) && f.setSrcFieldName(src) && f.setDestFieldName(dest) &&
           f.setFunction(function) && f.setWindowLength(length) && f.setWindowCenter(center);
  }

  static std::vector<double> column(kOSDataTable& t, const std::string& name) {
    return *t.vectorForColumn(name);
  }
};

void expectColumn(const std::vector<double>& actual, const std::vector<double>& expected,
                  const std::string& what) {
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (size_t i = 0; i < expected.size(); ++i) {
    if (std::isnan(expected[i])) {
      EXPECT_TRUE(std::isnan(actual[i])) << what << ", row " << i << ": " << actual[i];
    } else if (std::isinf(expected[i]) || std::fabs(expected[i]) == DBL_MAX) {
      EXPECT_EQ(actual[i], expected[i]) << what << ", row " << i;
    } else {
      EXPECT_NEAR(actual[i], expected[i], kTolerance) << what << ", row " << i;
    }
  }
}

struct WindowCase {
  const char* function;
  int length;
  int center;
  std::vector<double> source;
  std::vector<double> expected;
};

TEST_F(FilterTest, EveryStatisticOverWindowsCutAtTheTableEdges) {
  const std::vector<double> ramp = {1, 2, 3, 4, 5};
  const WindowCase cases[] = {
      // Rows r-1 .. r+1; the first and last windows hold two rows.
      {"average", 3, 1, ramp, {1.5, 2, 3, 4, 4.5}},
      {"min", 3, 1, ramp, {1, 1, 2, 3, 4}},
      {"max", 3, 1, ramp, {2, 3, 4, 5, 5}},
      {"sum", 3, 1, ramp, {3, 6, 9, 12, 9}},
      {"sumsquares", 3, 1, ramp, {5, 14, 29, 50, 41}},
      // Sample variance (n - 1): {1,2} gives 0.5, three consecutive numbers 1.
      {"variance", 3, 1, ramp, {0.5, 1, 1, 1, 0.5}},
      // Each row plus the next one; the last row alone.
      {"sum", 2, 0, ramp, {3, 5, 7, 9, 5}},
      // Rows r .. r+4, forward-looking.
      {"average", 5, 0, ramp, {3, 3.5, 4, 4.5, 5}},
      // Length 1, center 0: the row itself.
      {"sum", 1, 0, ramp, {1, 2, 3, 4, 5}},
      // A center beyond the length: rows r-3 .. r-2, wholly above the row.
      {"sum", 2, 3, ramp, {0, 0, 1, 3, 5}},
      // One-row windows have no sample variance.
      {"variance", 1, 0, ramp, {NaN, NaN, NaN, NaN, NaN}},
      // NaN is skipped by every statistic.
      {"average", 3, 1, {1, NaN, 3, 4, 5}, {1, 2, 3.5, 4, 4.5}},
      {"sum", 3, 1, {1, NaN, 3, 4, 5}, {1, 4, 7, 12, 9}},
      // The squares are divided by the full length less one and rescaled by
      // full/valid length: {1, NaN, 3} gives 2/2 * 3/2.
      {"variance", 3, 1, {1, NaN, 3, 4, 5}, {0, 1.5, 0.375, 1, 0.5}},
      // Infinite values are skipped by min and max only.
      {"max", 2, 0, {1, INFINITY, 3, 2, 1}, {1, 3, 3, 2, 1}},
      {"sum", 2, 0, {1, INFINITY, 3, 2, 1}, {INFINITY, INFINITY, 5, 3, 1}},
  };
  for (const WindowCase& c : cases) {
    auto t = table(c.source);
    kOSFilter f;
    ASSERT_TRUE(configure(f, t.get(), "x", "y", c.function, c.length, c.center));
    f.filter();
    const std::string what = std::string(c.function) + " length " + std::to_string(c.length) +
                             " center " + std::to_string(c.center);
    expectColumn(column(*t, "y"), c.expected, what);
    expectColumn(column(*t, "x"), c.source, what + " (source untouched)");
  }
}

TEST_F(FilterTest, EmptyWindowsGiveEachStatisticsOwnValueForNoData) {
  // Length 1, center 2: rows 0 and 1 have empty windows, row r >= 2 gets row r-2.
  const WindowCase cases[] = {
      {"average", 1, 2, {1, 2, 3, 4}, {NaN, NaN, 1, 2}},
      {"variance", 1, 2, {1, 2, 3, 4}, {0, 0, NaN, NaN}},
      {"min", 1, 2, {1, 2, 3, 4}, {DBL_MAX, DBL_MAX, 1, 2}},
      {"max", 1, 2, {1, 2, 3, 4}, {-DBL_MAX, -DBL_MAX, 1, 2}},
      {"sum", 1, 2, {1, 2, 3, 4}, {0, 0, 1, 2}},
      {"sumsquares", 1, 2, {1, 2, 3, 4}, {0, 0, 1, 4}},
  };
  for (const WindowCase& c : cases) {
    auto t = table(c.source);
    kOSFilter f;
    ASSERT_TRUE(configure(f, t.get(), "x", "y", c.function, c.length, c.center));
    f.filter();
    expectColumn(column(*t, "y"), c.expected, c.function);
  }
}

TEST_F(FilterTest, HugeWindowsDoNotOverflowTheirBounds) {
  const std::vector<double> ramp = {1, 2, 3, 4, 5};
  const WindowCase cases[] = {
      // The end row r + INT_MAX lies far beyond the table: rows r .. last.
      {"sum", INT_MAX, 0, ramp, {15, 14, 12, 9, 5}},
      // Starts INT_MAX rows above and ends at the row itself, exclusive.
      {"sum", INT_MAX, INT_MAX, ramp, {0, 1, 3, 6, 10}},
      // Wholly above the table.
      {"sum", 1, INT_MAX, ramp, {0, 0, 0, 0, 0}},
  };
  for (const WindowCase& c : cases) {
    auto t = table(c.source);
    kOSFilter f;
    ASSERT_TRUE(configure(f, t.get(), "x", "y", c.function, c.length, c.center));
    f.filter();
    expectColumn(column(*t, "y"), c.expected,
                 "length " + std::to_string(c.length) + " center " + std::to_string(c.center));
  }
}

TEST_F(FilterTest, InPlaceWindowsSeeFilteredRowsAboveAndRawRowsFromTheirOwnOn) {
  {
    auto t = table({1, 2, 3, 4, 5});
    kOSFilter f;
    ASSERT_TRUE(configure(f, t.get(), "x", "x", "average", 3, 1));
    f.filter();
    // Each row's window holds the previous row's result, itself and the next raw value.
    const double r0 = 3.0 / 2;
    const double r1 = (r0 + 2 + 3) / 3;  // 13/6
    const double r2 = (r1 + 3 + 4) / 3;  // 55/18
    const double r3 = (r2 + 4 + 5) / 3;  // 217/54
    const double r4 = (r3 + 5) / 2;      // 487/108
    expectColumn(column(*t, "x"), {r0, r1, r2, r3, r4}, "in-place average");
    EXPECT_NEAR(r4, 487.0 / 108, kTolerance);
  }
  {
    // A forward window never sees a filtered row: the same as into another column.
    auto t = table({1, 2, 3, 4, 5});
    kOSFilter f;
    ASSERT_TRUE(configure(f, t.get(), "x", "x", "sum", 2, 0));
    f.filter();
    expectColumn(column(*t, "x"), {3, 5, 7, 9, 5}, "in-place forward sum");
  }
  {
    // A backward window sees only filtered rows: a running sum of running sums.
    auto t = table({1, 1, 1, 1});
    kOSFilter f;
    ASSERT_TRUE(configure(f, t.get(), "x", "x", "sum", 2, 1));
    f.filter();
    expectColumn(column(*t, "x"), {1, 2, 3, 4}, "in-place backward sum");
  }
}

TEST_F(FilterTest, LeavesTheTableAtItsLastRowWithThePortsInStep) {
  auto t = table({1, 2, 3, 4, 5});
  kOSFilter f;
  ASSERT_TRUE(configure(f, t.get(), "x", "y", "average", 3, 1));
  t->setRow(2);
  *t->portForColumn("x") = 30;  // uncommitted: committed by the filter's rewind
  f.filter();
  EXPECT_EQ(t->pos(), 4);
  EXPECT_DOUBLE_EQ(*t->portForColumn("y"), (4 + 5) / 2.0);
  EXPECT_DOUBLE_EQ(t->valueForColumn("y", 4), (4 + 5) / 2.0);
  // Row 2 holds 30 when the windows are taken.
  expectColumn(column(*t, "y"), {1.5, 11, 12, 13, 4.5}, "after an uncommitted port");
  // Filtering twice into another column gives the same result.
  f.filter();
  expectColumn(column(*t, "y"), {1.5, 11, 12, 13, 4.5}, "second pass");
}

TEST_F(FilterTest, TableWithoutRowsIsLeftWithoutCurrentRow) {
  writeFile("empty.dat", "t\tx\ty\n");
  kOSDataTable t("empty.dat");
  kOSFilter f;
  ASSERT_TRUE(configure(f, &t, "x", "y", "average", 3, 1));
  f.filter();
  EXPECT_EQ(t.pos(), -1);
  EXPECT_EQ(t.numRows(), 0);
}

TEST_F(FilterTest, IncompleteFilterLeavesTheTableAlone) {
  auto t = table({1, 2, 3});
  t->setRow(1);
  {
    kOSFilter noFunction;
    ASSERT_TRUE(noFunction.setDataTable(t.get()) && noFunction.setSrcFieldName("x") &&
                noFunction.setDestFieldName("y"));
    noFunction.filter();
  }
  {
    kOSFilter noDestination;
    ASSERT_TRUE(noDestination.setDataTable(t.get()) && noDestination.setSrcFieldName("x") &&
                noDestination.setFunction("sum"));
    noDestination.filter();
  }
  {
    kOSFilter noTable;
    noTable.setFunction("sum");
    noTable.filter();
  }
  EXPECT_EQ(t->pos(), 1);
  expectColumn(column(*t, "y"), {0, 0, 0}, "untouched");
}

TEST_F(FilterTest, DeletedColumnsAreNotTouched) {
  auto t = table({1, 2, 3});
  kOSFilter readsDeleted, writesDeleted;
  ASSERT_TRUE(configure(readsDeleted, t.get(), "x", "y", "sum", 1, 0));
  t->addColumn("z", true);
  ASSERT_TRUE(configure(writesDeleted, t.get(), "y", "z", "sum", 1, 0));
  t->deleteColumn("x");
  t->deleteColumn("z");
  t->addColumn("z", true);  // same name, another column
  readsDeleted.filter();
  writesDeleted.filter();
  expectColumn(column(*t, "y"), {0, 0, 0}, "y");
  expectColumn(column(*t, "z"), {0, 0, 0}, "new z");
}

TEST_F(FilterTest, RefusedSettingsReportAndFallBack) {
  auto t = table({1, 2, 3});
  struct Refusal {
    const char* what;
    std::function<bool(kOSFilter&)> apply;
    const char* message;
  };
  const Refusal refusals[] = {
      {"source without table", [](kOSFilter& f) { return f.setSrcFieldName("x"); },
       "[Error]: Cannot set filter source field: no data table was specified.\n"},
      {"destination without table", [](kOSFilter& f) { return f.setDestFieldName("x"); },
       "[Error]: Cannot set filter destination field: no data table was specified.\n"},
      {"unknown source",
       [&](kOSFilter& f) { return f.setDataTable(t.get()) && f.setSrcFieldName("X"); },
       "[Error]: Cannot set filter source field: data table has no field called \"X\".\n"},
      {"unknown destination",
       [&](kOSFilter& f) { return f.setDataTable(t.get()) && f.setDestFieldName("q"); },
       "[Error]: Cannot set filter destination field: data table has no field called \"q\".\n"},
      {"capitalised statistic", [](kOSFilter& f) { return f.setFunction("Average"); },
       "[Error]: Cannot set filter type to \"Average\": unknown function. Reverting to default "
       "(copy).\n"},
      {"copy is no statistic", [](kOSFilter& f) { return f.setFunction("copy"); },
       "[Error]: Cannot set filter type to \"copy\": unknown function. Reverting to default "
       "(copy).\n"},
      {"length 0", [](kOSFilter& f) { return f.setWindowLength(0); },
       "[Error]: Filter window length cannot be smaller than 1 (0 specified).\n"},
      {"length -7", [](kOSFilter& f) { return f.setWindowLength(-7); },
       "[Error]: Filter window length cannot be smaller than 1 (-7 specified).\n"},
      {"center -1", [](kOSFilter& f) { return f.setWindowCenter(-1); },
       "[Error]: Filter window center index cannot be smaller than 0 (-1 specified).\n"},
  };
  for (const Refusal& r : refusals) {
    kOSFilter f;
    StdoutCapture capture;
    EXPECT_FALSE(r.apply(f)) << r.what;
    EXPECT_EQ(capture.release(), r.message) << r.what;
  }

  StdoutCapture capture;
  kOSFilter f;
  EXPECT_TRUE(f.setDataTable(nullptr));
  EXPECT_EQ(capture.text(), "[Warning]: Setting the data table reference of filter to NULL.\n");

  // A refused setting leaves the cleared or clamped value, not the earlier one.
  ASSERT_TRUE(configure(f, t.get(), "x", "y", "sum", 3, 2));
  EXPECT_FALSE(f.setSrcFieldName("nope"));
  EXPECT_EQ(f.srcField(), "");
  EXPECT_FALSE(f.setFunction("Sum"));
  EXPECT_EQ(f.statisticName(), "copy");
  EXPECT_FALSE(f.setWindowLength(0));
  EXPECT_EQ(f.length(), 1);
  EXPECT_FALSE(f.setWindowCenter(-1));
  EXPECT_EQ(f.center(), 0);
  capture.release();

  // The clamped window is the row itself.
  ASSERT_TRUE(f.setSrcFieldName("x") && f.setFunction("sum"));
  f.filter();
  expectColumn(column(*t, "y"), {1, 2, 3}, "clamped window");
}

}  // namespace
