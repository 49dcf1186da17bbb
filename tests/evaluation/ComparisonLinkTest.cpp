// Comparison links: the two ports, the numeric-row test, predictive mode,
// appliesTo and equality by cells.
#include "evaluation/kOSComparisonLink.h"
#include "TableFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Each test gets a fresh four-row table: row 1 has a NaN measurement, row 2 an infinite modelled
// value and row 3 NaN on both sides, so one table covers every numeric case.
class ComparisonLinkTest : public TableTest {
protected:
  void SetUp() override {
    TableTest::SetUp();
    // In the links below, M is the modelled side and Y the measured side. Z only serves as the
    // unrelated column in the appliesTo and equality checks.
    table = makeTable("t Y M Z\n0 1 2 3\n1 NaN 5 6\n2 7 inf 9\n3 nan nan 1\n");
  }
  std::unique_ptr<kOSDataTable> table;
};

TEST_F(ComparisonLinkTest, ReadsTheCurrentRowThroughTheTablePorts) {
  kOSComparisonLink link(table.get(), "M", "Y");
  ASSERT_TRUE(link.valid());
  EXPECT_EQ(link.modelField(), "M");
  EXPECT_EQ(link.measuredField(), "Y");
  struct Row {
    int row;
    double model, measured;
    bool numeric;
  };
  // Only NaN makes a row non-numeric; an infinite modelled value is numeric.
  const Row rows[] = {{0, 2, 1, true}, {1, 5, NAN, false}, {2, INFINITY, 7, true}, {3, NAN, NAN, false}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.row);
    // A link reads whichever row the table cursor points at, so each row is tested by moving the
    // cursor, not the link.
    table->setRow(r.row);
    EXPECT_EQ(link.numeric(), r.numeric);
    // NaN never compares equal, so NaN cells are checked with isnan instead of EXPECT_EQ.
    if (std::isnan(r.model)) EXPECT_TRUE(std::isnan(link.model())); else EXPECT_EQ(link.model(), r.model);
    if (std::isnan(r.measured)) EXPECT_TRUE(std::isnan(link.measurement()));
    else EXPECT_EQ(link.measurement(), r.measured);
  }
  // A copy shares the cells: it follows the cursor too.
  kOSComparisonLink copy = link;
  table->setRow(0);
  EXPECT_EQ(copy.model(), 2.0);
  EXPECT_EQ(copy, link);
}

TEST_F(ComparisonLinkTest, AMissingColumnLeavesItsSideEmpty) {
  struct Case {
    const char* name;
    kOSComparisonLink link;
    bool hasModelled, hasMeasured;
  };
  // Every case is an invalid link. A side whose column exists still reads its cell, and a missing
  // side reads 0.0.
  const Case cases[] = {
      {"no modelled column", kOSComparisonLink(table.get(), "nope", "Y"), false, true},
      {"no measured column", kOSComparisonLink(table.get(), "M", "nope"), true, false},
      {"no table", kOSComparisonLink(nullptr, "M", "Y"), false, false},
      {"default", kOSComparisonLink(), false, false},
  };
  table->setRow(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.link.valid());
    EXPECT_FALSE(c.link.numeric());
    EXPECT_FALSE(c.link.isPredictive());
    EXPECT_EQ(c.link.modelField(), c.hasModelled ? "M" : "");
    EXPECT_EQ(c.link.measuredField(), c.hasMeasured ? "Y" : "");
    // With row 0 selected, M reads 2 and Y reads 1. For example, "no measured column" gives model
    // 2 and measurement 0.
    EXPECT_EQ(c.link.model(), c.hasModelled ? 2.0 : 0.0);
    EXPECT_EQ(c.link.measurement(), c.hasMeasured ? 1.0 : 0.0);
    // A null cell of the link matches null.
    EXPECT_EQ(c.link.appliesTo(nullptr), !(c.hasModelled && c.hasMeasured));
  }
}

TEST_F(ComparisonLinkTest, PredictiveModeOnlyStopsTheNumericTest) {
  kOSComparisonLink link(table.get(), "M", "Y");
  kOSComparisonLink other(table.get(), "M", "Y");
  table->setRow(0);
  link.setPredictiveMode(true);
  // Row 0 holds the numbers 2 and 1, so this false comes only from predictive mode. The next two
  // checks show the values are still read.
  EXPECT_FALSE(link.numeric());
  EXPECT_EQ(link.model(), 2.0);
  EXPECT_EQ(link.measurement(), 1.0);
  // Each copy has its own flag; equality ignores it.
  EXPECT_TRUE(other.numeric());
  EXPECT_TRUE(link == other);
  link.setPredictiveMode(false);
  EXPECT_TRUE(link.numeric());
}

TEST_F(ComparisonLinkTest, AppliesToAndEqualityCompareCells) {
  kOSComparisonLink link(table.get(), "M", "Y");
  EXPECT_TRUE(link.appliesTo(table->portForColumn("M")));
  EXPECT_TRUE(link.appliesTo(table->portForColumn("Y")));
  EXPECT_FALSE(link.appliesTo(table->portForColumn("Z")));
  EXPECT_FALSE(link.appliesTo(nullptr));
  // Equality depends on which cell sits on which side, not only on the set of cells.
  EXPECT_FALSE(link == kOSComparisonLink(table.get(), "Y", "M"));  // swapped pair
  EXPECT_FALSE(link == kOSComparisonLink(table.get(), "M", "Z"));
}

}  // namespace
