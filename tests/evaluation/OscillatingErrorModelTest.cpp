// The oscillating error model: scores and debug tables against independent
// reference values (tests/reference/serial_error_models.py), the settings it
// refuses, the debug table that cannot be written, and the sample series with
// their sub-steps, replicate times and the series it cannot simulate.
#include "evaluation/createEvalMethod.h"
#include "evaluation/kOSOscillatingErrorEvaluation.h"
#include "kernel/kOSParameterManager.h"
#include "support/StdoutCapture.h"
#include "SerialReference.h"
#include "TableFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Settings = std::multimap<std::string, std::string>;

const double kTolerance = 1e-10;
const char* kHeader = "t\tx\tv\ta\tkick\tloglik\tinput\tsigma\tm\tc\tk\n";

std::string trailer(double score) {
  char text[100];
  snprintf(text, sizeof text, "\n\n*** Loglikelihood is:\t%lf\n\n", score);
  return text;
}

// The debug table of a case: header, the reference lines, trailer.
std::string debugTable(const std::string& key) {
  std::string text = kHeader;
  for (const std::string& line : serialDebugLines(key)) text += line + "\n";
  return text + trailer(serialValue(key));
}

// t = 0..9, modelled minus measured 0.5 throughout (r the residual).
std::string constantRows(double r) {
  std::string text = "t Y M\n";
  char line[80];
  for (int t = 0; t < 10; ++t) {
    snprintf(line, sizeof line, "%d 1 %.17g\n", t, 1 + r);
    text += line;
  }
  return text;
}

// Uneven times, a driver column u and modelled minus measured residuals on
// rows 1-7; `missing` names a row whose measurement is NaN (0: none).
std::string driverRows(int missing = 0) {
  const double t[] = {0, 1, 2, 4, 5, 7, 8, 10};
  const double r[] = {0, 0.2, -0.1, 0.4, 0.3, -0.2, 0.1, 0.25};
  const double u[] = {1, 1, 2, 0.5, 1, 0, 1.5, 1};
  std::string text = "t Y M u\n";
  char line[120];
  for (int i = 0; i < 8; ++i) {
    if (i == missing) {
      snprintf(line, sizeof line, "%g NaN %.17g %g\n", t[i], 3 + r[i], u[i]);
    } else {
      snprintf(line, sizeof line, "%g 3 %.17g %g\n", t[i], 3 + r[i], u[i]);
    }
    text += line;
  }
  return text;
}

const Settings kDriverSettings = {
    {"m", "2"}, {"c", "0.3"}, {"k", "1.5"}, {"sigma", "0.7"}, {"driver", "u"}};

class OscillatorTest : public TableTest {
protected:
  std::unique_ptr<kOSOscillatingErrorEvaluation> make(const std::string& text,
                                                      const Settings& settings = {}) {
    table = makeTable(text);
    std::unique_ptr<kOSOscillatingErrorEvaluation> model(
        static_cast<kOSOscillatingErrorEvaluation*>(createEvalMethod("Oscillator")));
    model->setComparisonLink(kOSComparisonLink(table.get(), "M", "Y"));
    model->setParameterStorage(&store);
    StdoutCapture quiet;
    model->setParams(settings);
    model->setDataTable(table.get());
    return model;
  }
  std::unique_ptr<kOSDataTable> table;
  kOSParameterManager store;
};

TEST_F(OscillatorTest, FactoryNamesDefaultsAndSettings) {
  for (const char* name : {"Oscillating Error", "Oscillator"}) {
    std::unique_ptr<kOSEvaluatorMethod> model(createEvalMethod(name));
    ASSERT_NE(dynamic_cast<kOSOscillatingErrorEvaluation*>(model.get()), nullptr) << name;
  }
  EXPECT_EQ(createEvalMethod("oscillator"), nullptr);

  auto model = make(constantRows(0.5));
  EXPECT_EQ(model->m, 1.0);
  EXPECT_EQ(model->c, 0.5);
  EXPECT_EQ(model->k, 1.0);
  EXPECT_EQ(model->sigma, 1.0);
  EXPECT_EQ(model->driver, "");
  EXPECT_TRUE(model->isLogScale());
  EXPECT_TRUE(model->priorsApply());
  EXPECT_EQ(model->sampleSeriesNames(), (std::vector<std::string>{"Y_M", "YP_M"}));

  // Each key into its own field, in reading order; the driver is text only,
  // even when the store holds a parameter of that name.
  store.initParam("driver", "", 5.0);
  StdoutCapture capture;
  model->setParams({{"sigma", "4"}, {"k", "3"}, {"c", "2"}, {"m", "1.5"}, {"driver", "u"}});
  EXPECT_EQ(capture.release(),
            "Evaluation parameter m for M is static.\n"
            "Evaluation parameter c for M is static.\n"
            "Evaluation parameter k for M is static.\n"
            "Evaluation parameter sigma for M is static.\n");
  EXPECT_EQ(model->m, 1.5);
  EXPECT_EQ(model->c, 2.0);
  EXPECT_EQ(model->k, 3.0);
  EXPECT_EQ(model->sigma, 4.0);
  EXPECT_EQ(model->driver, "u");
  EXPECT_TRUE(model->dynamicSettings().empty());
}

// ---- scores and the debug table ----------------------------------------------------

TEST_F(OscillatorTest, ScoresAndDebugTablesMatchTheReference) {
  struct Case {
    const char* key;
    std::string table;
    Settings settings;
    int from, to;
    bool lines;  // the reference has the table's lines
  };
  const Case cases[] = {
      // Rows 1-3 of the range are never scored.
      {"osc_constant", constantRows(0.5), {}, 1, 10, true},
      {"osc_zero", constantRows(0.0), {}, 1, 10, false},
      // c + dt damps, the stiffness takes the residual two measured rows
      // back, and the driver two measured rows back scales (t = 10 has 0
      // there and is not scored).
      {"osc_driver", driverRows(), kDriverSettings, 1, 8, true},
      // Row 3 has no measurement: row 4 differences against row 2.
      {"osc_gap", driverRows(3), kDriverSettings, 1, 8, true},
      // Scored rows go by row number from `from`.
      {"osc_from2", driverRows(), kDriverSettings, 2, 8, false},
      {"osc_first_unmeasured", driverRows(1), kDriverSettings, 1, 8, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    auto model = make(c.table, c.settings);
    StdoutCapture capture;
    EXPECT_NEAR(model->evaluate(c.from, c.to), serialValue(c.key), kTolerance);
    EXPECT_EQ(capture.release(), "");
    if (c.lines) {
      EXPECT_EQ(readFile("eval_debug.txt"), debugTable(c.key));
    }
  }
  // The product c * dt would score otherwise.
  EXPECT_GT(std::fabs(serialValue("osc_driver") - serialValue("osc_driver_product_damping")), 1.0);
}

TEST_F(OscillatorTest, TheDebugTableShowsTheScoredRowsOfTheLastEvaluation) {
  auto model = make(constantRows(0.5), {{"k", "4"}});
  model->evaluate(1, 10);
  model->evaluate(2, 6);  // rows 5 only
  const double ll = -0.5 * std::log(2 * M_PI) - 0.5 * 2 * 2;  // kick = 4 * 0.5
  EXPECT_EQ(readFile("eval_debug.txt"),
            std::string(kHeader) +
                "5.000000\t0.500000\t0.000000\t0.000000\t2.000000\t-2.918939\t1.000000\t1.000000\t"
                "1.000000\t0.500000\t4.000000\n" +
                trailer(-ll));
  // A range without scored rows: -0, header and trailer only.
  const double none = model->evaluate(1, 4);
  EXPECT_EQ(none, 0.0);
  EXPECT_TRUE(std::signbit(none));
  EXPECT_EQ(readFile("eval_debug.txt"), std::string(kHeader) + trailer(-0.0));
}

// A second oscillating comparison rewrites the first one's table.
TEST_F(OscillatorTest, TheLastEvaluationOwnsTheDebugTable) {
  auto first = make(constantRows(0.5));
  std::unique_ptr<kOSDataTable> firstTable = std::move(table);
  auto second = make(driverRows(), kDriverSettings);
  first->evaluate(1, 10);
  second->evaluate(1, 8);
  EXPECT_EQ(readFile("eval_debug.txt"), debugTable("osc_driver"));
}

TEST_F(OscillatorTest, SettingsNotAboveZeroScoreTheLargestDoubleWithoutTouchingTheTable) {
  struct Case {
    const char* name;
    double m, c, k, sigma;
    bool refused;
  };
  const Case cases[] = {
      {"m 0", 0, 0.5, 1, 1, true},        {"c 0", 1, 0, 1, 1, true},
      {"k 0", 1, 0.5, 0, 1, true},        {"sigma 0", 1, 0.5, 1, 0, true},
      {"m -1", -1, 0.5, 1, 1, true},      {"sigma -1", 1, 0.5, 1, -1, true},
      // NaN passes the test: scored (as no number) and written.
      {"sigma NaN", 1, 0.5, 1, NAN, false}, {"m NaN", NAN, 0.5, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile("eval_debug.txt", "earlier\n");
    auto model = make(constantRows(0.5));
    model->m = c.m;
    model->c = c.c;
    model->k = c.k;
    model->sigma = c.sigma;
    StdoutCapture capture;
    const double score = model->evaluate(1, 10);
    EXPECT_EQ(capture.release(), "");
    if (c.refused) {
      EXPECT_EQ(score, DBL_MAX);
      EXPECT_EQ(readFile("eval_debug.txt"), "earlier\n");
    } else {
      EXPECT_TRUE(std::isnan(score));
      EXPECT_EQ(readFile("eval_debug.txt").compare(0, 2, "t\t"), 0);
    }
  }
}

// The score never depends on the table: one that cannot be written is said
// once per object; one the layout refused is never written nor mentioned.
TEST_F(OscillatorTest, ADebugTableThatCannotBeWrittenLeavesTheScore) {
  ASSERT_EQ(mkdir("eval_debug.txt", 0755), 0);
  const std::string warning =
      "[Warning]: Cannot write \"eval_debug.txt\"; the oscillating error model for M scores "
      "without it.\n";
  auto model = make(constantRows(0.5));
  StdoutCapture capture;
  EXPECT_NEAR(model->evaluate(1, 10), serialValue("osc_constant"), kTolerance);
  EXPECT_NEAR(model->evaluate(1, 10), serialValue("osc_constant"), kTolerance);
  EXPECT_EQ(capture.text(), warning);
  auto other = make(constantRows(0.5));
  other->evaluate(1, 10);
  EXPECT_EQ(capture.text(), warning + warning);

  auto refused = make(constantRows(0.5));
  refused->setWritesDebugFile(false);
  EXPECT_NEAR(refused->evaluate(1, 10), serialValue("osc_constant"), kTolerance);
  EXPECT_EQ(capture.release(), warning + warning);
  ASSERT_EQ(rmdir("eval_debug.txt"), 0);
  refused->evaluate(1, 10);
  EXPECT_FALSE(fileExists("eval_debug.txt"));
}

// Writes that fail after the table was opened (a full disk) are said once,
// as a table that cannot be opened is; the score stays.
TEST_F(OscillatorTest, FailedWritesOfTheDebugTableAreSaidOnce) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  ASSERT_EQ(symlink("/dev/full", "eval_debug.txt"), 0);
  auto model = make(constantRows(0.5));
  StdoutCapture capture;
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(model->evaluate(1, 10), serialValue("osc_constant"), kTolerance);
  }
  EXPECT_EQ(capture.release(),
            "[Warning]: Cannot write \"eval_debug.txt\"; the oscillating error model for M scores "
            "without it.\n");
}

// ---- sample series -----------------------------------------------------------------

// k = m = 1: hmax = 2 pi / 50. Rows 2 and 3 are simulated, row 2 over
// 2.5 hmax in 3 sub-steps, row 3 over 0.1 < hmax in one. sigma 1e-9 makes the
// forcing vanish below the tolerance.
std::string seriesRows() {
  const double hmax = 2 * M_PI / 50;
  char text[200];
  snprintf(text, sizeof text, "t Y M\n0 3 2\n0.1 2.9 2\n%.17g NaN 2\n%.17g NaN 2\n", 0.1 + 2.5 * hmax,
           0.2 + 2.5 * hmax);
  return text;
}

TEST_F(OscillatorTest, SeriesContinueTheOscillatorFromTheLastMeasuredRow) {
  struct Case {
    const char* key;
    const char* c;
  };
  // c 0 (refused by the score) keeps its series.
  const Case cases[] = {{"osc_series", "0.5"}, {"osc_series_c0", "0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    auto model = make(seriesRows(), {{"c", c.c}, {"sigma", "1e-9"}});
    std::map<std::string, std::vector<double>> series = {{"YP_M", {9}}, {"other", {1}}};
    model->createSampleSeries(&series);
    ASSERT_EQ(series.size(), 3u);
    EXPECT_EQ(series["Y_M"], (std::vector<double>{2, 2, 2, 2}));
    const std::vector<double> expected = serialValues(c.key);
    const std::vector<double>& yp = series["YP_M"];
    ASSERT_EQ(yp.size(), expected.size());
    EXPECT_EQ(yp[0], 3.0);
    EXPECT_EQ(yp[1], 2.9);
    for (size_t i = 2; i < yp.size(); ++i) EXPECT_NEAR(yp[i], expected[i], 1e-8) << i;
  }
}

// k = 2: the frequency in single precision gives the time step of this row
// 3 sub-steps; in double precision it would take 4 (2.91561 instead).
TEST_F(OscillatorTest, TheSubStepComesFromTheSinglePrecisionFrequency) {
  const std::vector<double> reference = serialValues("osc_series_single");  // t1, YP at t1
  ASSERT_EQ(reference.size(), 2u);
  char text[100];
  snprintf(text, sizeof text, "t Y M\n0 3 2\n%.17g NaN 2\n", reference[0]);
  auto model = make(text, {{"k", "2"}, {"sigma", "1e-9"}});
  std::map<std::string, std::vector<double>> series;
  model->createSampleSeries(&series);
  ASSERT_EQ(series["YP_M"].size(), 2u);
  EXPECT_NEAR(series["YP_M"][1], reference[1], 1e-8);
}

// Replicates share a time: the velocity divides by 1, as in the score,
// whether the row before was measured or simulated.
TEST_F(OscillatorTest, ReplicateTimesKeepTheSeriesFinite) {
  struct Case {
    const char* name;
    const char* table;
  };
  const Case cases[] = {
      {"after a measured row", "t Y M\n0 3 2\n1 3.5 2\n1 3.7 2\n1.1 NaN 2\n"},
      {"after a simulated row", "t Y M\n0 3 2\n1 3.5 2\n1 NaN 2\n1 3.7 2\n1.1 NaN 2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto model = make(c.table, {{"sigma", "1e-12"}});
    std::map<std::string, std::vector<double>> series;
    model->createSampleSeries(&series);
    const std::vector<double>& yp = series["YP_M"];
    for (double v : yp) EXPECT_TRUE(std::isfinite(v));
    // The replicate's x 1.7 and v (1.7 - 1.5) / 1 = 0.2 (a simulated row at
    // the same time moves nothing), then one step of 0.1:
    // a = -1.7 - 0.6 * 0.2, v = 0.2 + 0.1 a, x = 1.7 + 0.1 v.
    const double v = 0.2 + 0.1 * (-1.7 - 0.6 * 0.2);
    EXPECT_NEAR(yp.back(), 2 + 1.7 + 0.1 * v, 1e-10);
  }
}

TEST_F(OscillatorTest, SeriesThatCannotBeSimulatedAreNoNumbers) {
  struct Case {
    const char* name;
    const char* table;
    double m, k;
    bool simulated;
  };
  const Case cases[] = {
      {"m 0", "t Y M\n0 3 2\n1 NaN 2\n", 0, 1, false},
      {"m -1", "t Y M\n0 3 2\n1 NaN 2\n", -1, 1, false},
      {"m NaN", "t Y M\n0 3 2\n1 NaN 2\n", NAN, 1, false},
      // k/m beyond single precision: the period is 0.
      {"m 1e-300", "t Y M\n0 3 2\n1 NaN 2\n", 1e-300, 1, false},
      // Over 2^31 sub-steps on a simulated row.
      {"a long simulated step", "t Y M\n0 3 2\n1e12 NaN 2\n", 1, 1, false},
      // The same time step on a measured row needs no sub-steps.
      {"a long measured step", "t Y M\n0 3 2\n1e12 3 2\n1e12 NaN 2\n", 1, 1, true},
      // k 0: no spring, an infinite period, single steps.
      {"k 0", "t Y M\n0 3 2\n1 NaN 2\n", 1, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto model = make(c.table);
    model->m = c.m;
    model->k = c.k;
    const unsigned int seed = model->normalDistribution.currentSeed();
    std::map<std::string, std::vector<double>> series;
    model->createSampleSeries(&series);
    const size_t rows = static_cast<size_t>(table->numRows());
    ASSERT_EQ(series["Y_M"], std::vector<double>(rows, 2.0));
    ASSERT_EQ(series["YP_M"].size(), rows);
    for (double v : series["YP_M"]) EXPECT_EQ(std::isfinite(v), c.simulated);
    // Nothing was drawn for a series that is not simulated.
    if (!c.simulated) {
      EXPECT_EQ(model->normalDistribution.currentSeed(), seed);
    }
  }
}

// One forcing draw per simulated row, scaled by the driver and sigma: a
// driver of 0 leaves the oscillator free; predictive mode simulates every
// row from rest, so with no forcing the series is the simulation.
TEST_F(OscillatorTest, TheDriverScalesTheForcing) {
  auto model = make("t Y M u\n0 3 2 0\n0.5 NaN 2 0\n1 NaN 2 0\n", {{"driver", "u"}, {"sigma", "5"}});
  std::map<std::string, std::vector<double>> series;
  model->createSampleSeries(&series);
  const std::vector<double> free = series["YP_M"];
  // x 1, v 0; then 0.5 in 4 sub-steps of 0.125 (hmax 0.1257): the free
  // oscillator, whatever was drawn.
  double x = 1, v = 0;
  for (int i = 0; i < 8; ++i) {
    v += (-x - (0.5 + 0.125) * v) * 0.125;
    x += v * 0.125;
    if (i == 3) {
      EXPECT_NEAR(free[1], 2 + x, 1e-12);
    }
  }
  EXPECT_NEAR(free[2], 2 + x, 1e-12);

  model->setLinkPredictiveMode(true);
  model->createSampleSeries(&series);
  EXPECT_EQ(series["YP_M"], (std::vector<double>{2, 2, 2}));
  // With a driver of 1 the forcing shows.
  model->driver = "none";
  model->createSampleSeries(&series);
  EXPECT_NE(series["YP_M"][1], 2.0);
  EXPECT_EQ(series["YP_M"][0], 2.0);  // row 0: no time step yet
}

}  // namespace
