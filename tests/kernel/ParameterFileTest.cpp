// Parameter files in colon form ("name[id]: value") and tab form
// ("name[id]<tab>value"): what the writer produces and what both readers do
// to the store.
#include "kernel/kOSParameterManager.h"

#include "numerics/kOSRandomGenerator.h"
#include "support/StdoutCapture.h"
#include "support/TempDirTest.h"
#include "support/TestModels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using ParameterFile = TempDirTest;

class ConstantPrior : public kOSRandomGenerator {
public:
  explicit ConstantPrior(double logDensity) : kOSRandomGenerator(0), result(logDensity) {}
  double generate() override { return 0.0; }
  double logLikeli(double) override { return result; }
  void initialize(std::map<std::string, double>) override {}
  double result;
};

// A file's content and the store's plain values after reading it.
struct ReaderCase {
  const char* what;
  std::string content;
  std::vector<std::string> names;
  std::vector<double> values;
};

std::string saved(kOSParameterManager& store, bool tab) {
  EXPECT_TRUE(store.saveToFile("params.txt", tab));
  std::string text;
  FILE* f = fopen("params.txt", "r");
  if (f == nullptr) return text;
  int c;
  while ((c = fgetc(f)) != EOF) text.push_back(static_cast<char>(c));
  fclose(f);
  return text;
}

TEST_F(ParameterFile, WritesKeysWithIdFirstInBothForms) {
  kOSParameterManager store;
  store.initParam("Kd", 0.5);
  store.initParam("k2", "sed2", 3.0);
  EXPECT_EQ(saved(store, false), "k2[sed2]: 3\nKd: 0.5\n");
  EXPECT_EQ(saved(store, true), "k2[sed2]\t3\nKd\t0.5\n");
}

// "%g" where its six digits read back exactly, the shortest exact text
// otherwise; infinities and NaN as "%g" writes them.
TEST_F(ParameterFile, WritesEachValueInTheShortestTextThatReadsBackExactly) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::pair<double, std::string>> cases = {
      {0.1, "0.1"},
      {2.5, "2.5"},
      {1e-8, "1e-08"},
      {1e-7, "1e-07"},
      {100000.0, "100000"},
      {-0.0, "-0"},
      {4.9406564584124654e-324, "4.94066e-324"},  // the smallest subnormal, exact in "%g"
      {0.1234567, "0.1234567"},
      {1234567.0, "1234567"},
      {1.0 / 3.0, "0.3333333333333333"},
      {0.050123456789, "0.050123456789"},
      {-2.5e-12 / 3.0, "-8.333333333333333e-13"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::denorm_min() * 3, "1.4822e-323"},  // exact in "%g" too
      {inf, "inf"},
      {-inf, "-inf"},
      {std::numeric_limits<double>::quiet_NaN(), "nan"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.second);
    kOSParameterManager store;
    store.initParam("p", c.first);
    EXPECT_EQ(saved(store, false), "p: " + c.second + "\n");
    EXPECT_EQ(saved(store, true), "p\t" + c.second + "\n");
  }
}

// The key map's byte order: ids first, and among them a 10-byte name before
// a 9-byte one; a cell left without key is not written, a key without cell
// is reported instead of written.
TEST_F(ParameterFile, WritesInByteOrderAndReportsKeysWithoutCell) {
  kOSParameterManager store;
  store.initParam("b", 1.0);
  store.initParam("nineBytes", "x", 2.0);
  store.initParam("ten_bytes_", "x", 3.0);
  store.initParam("B", 4.0);
  store.initParam("b", 5.0);  // the first b cell is left without key
  store.valueForParam("hollow", "m1");
  StdoutCapture capture;
  EXPECT_EQ(saved(store, false), "ten_bytes_[x]: 3\nnineBytes[x]: 2\nB: 4\nb: 5\n");
  EXPECT_EQ(capture.release(), "[Error]: Parameter hollow[m1] has no value ptr.\n");
}

// Saving and reading back, in both forms, gives every double bit for bit:
// a calibrated file scores as the calibration did.
TEST_F(ParameterFile, BothFormsRoundTripEveryDoubleBitForBit) {
  std::vector<double> values = {0.1234567, -2.5e-12, 0.0, -0.0, 1e-8,
                                std::numeric_limits<double>::denorm_min(),
                                -std::numeric_limits<double>::denorm_min() * 12345,
                                std::numeric_limits<double>::min(),
                                std::numeric_limits<double>::min() * (1 - 1e-15),
                                std::numeric_limits<double>::max(),
                                -std::numeric_limits<double>::max() / 3, 1e300 / 7, 1e-300 / 7};
  // Random bit patterns: every exponent and mantissa, NaN and infinity left out.
  std::mt19937_64 bits(20240521);
  while (values.size() < 2000) {
    const uint64_t pattern = bits();
    double value;
    std::memcpy(&value, &pattern, sizeof value);
    if (std::isfinite(value)) values.push_back(value);
  }
  kOSParameterManager store;
  for (size_t i = 0; i < values.size(); ++i) store.initParam("p" + std::to_string(i), values[i]);
  for (const bool tab : {false, true}) {
    SCOPED_TRACE(tab ? "tab form" : "colon form");
    saved(store, tab);
    kOSParameterManager other;
    ASSERT_TRUE(tab ? other.initFromTabDelimitedFile("params.txt") : other.initFromFile("params.txt"));
    ASSERT_EQ(other.numberOfParams(), static_cast<int>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) {
      const std::string name = "p" + std::to_string(i);
      const double read = other.valueForParam(name);
      EXPECT_EQ(std::memcmp(&read, &values[i], sizeof read), 0)
          << name << ": " << values[i] << " read back as " << read;
    }
  }
}

// Colon form, read into a store holding a = 1 and Kd[sed2] = 2.
TEST_F(ParameterFile, ColonFormReaderTable) {
  const std::string longLine = "long: 1" + std::string(1000, ' ') + "x: 2" + std::string(1000, ' ');
  const std::string longKey(2000, 'k');
  const std::vector<ReaderCase> cases = {
      {"blanks around every part and a comment", "Kd [ sed2 ] : 2.5 # note\n",
       {"a", "Kd[sed2]"}, {1, 2.5}},
      {"tabs inside the key", "\tK\td[sed2]:\t7\n", {"a", "Kd[sed2]"}, {1, 7}},
      {"later duplicate wins", "a: 1\na: 2\n", {"a", "Kd[sed2]"}, {2, 2}},
      {"unknown keys are appended in byte order", "zeta: 5\nalpha: 6\nK[s]: 7\na: 3\n",
       {"a", "Kd[sed2]", "K[s]", "alpha", "zeta"}, {3, 2, 7, 6, 5}},
      {"no colon, no number, comment only, blank", "a 5\na: abc\n# a: 9\n\n   \t\nb:\n",
       {"a", "Kd[sed2]"}, {1, 2}},
      {"text after the number is ignored", "a: 4.5kg\nKd[sed2]: 1:2\n", {"a", "Kd[sed2]"}, {4.5, 1}},
      {"comment cuts the value", "a: #4\n", {"a", "Kd[sed2]"}, {1, 2}},
      {"hexadecimal", "a: 0x10\n", {"a", "Kd[sed2]"}, {16, 2}},
      {"last line without line feed", "a: 12", {"a", "Kd[sed2]"}, {12, 2}},
      {"carriage returns", "a: 3\r\nKd[sed2]: 4\r\n", {"a", "Kd[sed2]"}, {3, 4}},
      {"a line of 2000 characters is one line", longLine + "\n", {"a", "Kd[sed2]", "long"}, {1, 2, 1}},
      {"a key of 2000 characters", longKey + ": 3\n", {"a", "Kd[sed2]", longKey}, {1, 2, 3}},
  };
  for (const ReaderCase& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile("in.txt", c.content);
    kOSParameterManager store;
    store.initParam("a", 1.0);
    store.initParam("Kd", "sed2", 2.0);
    StdoutCapture capture;
    EXPECT_TRUE(store.initFromFile("in.txt"));
    EXPECT_EQ(capture.release(), "");
    EXPECT_EQ(store.namesForPlainValues(), c.names);
    EXPECT_EQ(store.plainValues(), c.values);
  }
}

TEST_F(ParameterFile, ColonFormReadsInfinityAndNaN) {
  writeFile("in.txt", "a: inf\nb: -inf\nc: nan\n");
  kOSParameterManager store;
  store.initFromFile("in.txt");
  std::vector<double> v = store.plainValues();
  ASSERT_EQ(v.size(), 3u);
  EXPECT_TRUE(std::isinf(v[0]) && v[0] > 0);
  EXPECT_TRUE(std::isinf(v[1]) && v[1] < 0);
  EXPECT_TRUE(std::isnan(v[2]));
}

// The colon reader keeps limits and priors of the keys it sets, cannot give a
// key without cell a value, and refreshes once per applied key and once more.
TEST_F(ParameterFile, ColonFormMergesIntoTheStore) {
  kOSParameterManager store;
  ConstantPrior prior(-1.0);
  store.initParam("a", 1.0);
  store.setLimitsForParam(kOSLimits{0.0, 10.0}, "a", "");
  store.linkDistributionToParam(&prior, "a", "");
  store.valueForParam("hollow");
  CountingTestModel model;
  model.bind(&store);
  model.refreshes = 0;
  writeFile("in.txt", "a: 4\nhollow: 5\nnew: 6\n");
  store.initFromFile("in.txt");
  EXPECT_EQ(model.refreshes, 3);  // a, new, final; the set on hollow does nothing
  EXPECT_DOUBLE_EQ(model.a, 4.0);
  EXPECT_EQ(store.namesForPlainValues(), (std::vector<std::string>{"a", "new"}));
  EXPECT_TRUE(store.hasLimitsForParam("a"));
  EXPECT_DOUBLE_EQ(store.logLikelihood(false), -1.0);
  EXPECT_DOUBLE_EQ(store.valueForParam("hollow"), 0.0);
}

TEST_F(ParameterFile, TabFormReplacesValuesInFileOrder) {
  kOSParameterManager store;
  store.initParam("c", 9.0);
  store.initParam("a", 8.0);
  store.setLimitsForParam(kOSLimits{0.0, 1.0}, "a", "");
  store.setLimitsForParam(kOSLimits{2.0, 3.0}, "b", "");
  CountingTestModel model;
  model.bind(&store);
  model.refreshes = 0;
  writeFile("in.txt", "b\t1\na\t2\n");
  EXPECT_TRUE(store.initFromTabDelimitedFile("in.txt"));
  EXPECT_EQ(store.namesForPlainValues(), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(store.plainValues(), (std::vector<double>{1.0, 2.0}));
  EXPECT_FALSE(store.hasValueForParam("c"));
  EXPECT_TRUE(store.hasLimitsForParam("a"));
  EXPECT_TRUE(store.hasLimitsForParam("b"));
  EXPECT_EQ(model.refreshes, 3);  // one per line and a final one
  EXPECT_DOUBLE_EQ(model.a, 2.0);
}

TEST_F(ParameterFile, TabFormReaderTable) {
  const std::string longLine = "long\t1" + std::string(1000, ' ') + "x\t2" + std::string(1000, ' ');
  const std::vector<ReaderCase> cases = {
      {"ids, blanks and no separator", "Kd[sed2]\t2\nk 3\n  m\t \t4\n", {"Kd[sed2]", "k", "m"}, {2, 3, 4}},
      {"comments, blanks and lines without number", "# x\t1\n\nn\t5 # five\nw\tabc\nword\n",
       {"n"}, {5}},
      // A file without a parameter line would empty the store: it changes
      // nothing.
      {"a word touching its number is one word", "k3\n", {"old"}, {1}},
      {"comments only", "# a\t1\n\n", {"old"}, {1}},
      {"a key named twice gets two cells", "a\t1\na\t2\n", {"< UNDEFINED >", "a"}, {1, 2}},
      {"last line without line feed", "a\t12", {"a"}, {12}},
      {"carriage returns", "a\t3\r\n", {"a"}, {3}},
      {"a line of 2000 characters is one line", longLine + "\n", {"long"}, {1}},
      {"exponent and infinity", "a\t1e3\nb\t-inf\n", {"a", "b"},
       {1000, -std::numeric_limits<double>::infinity()}},
  };
  for (const ReaderCase& c : cases) {
    SCOPED_TRACE(c.what);
    writeFile("in.txt", c.content);
    kOSParameterManager store;
    store.initParam("old", 1.0);
    EXPECT_TRUE(store.initFromTabDelimitedFile("in.txt"));
    EXPECT_EQ(store.namesForPlainValues(), c.names);
    EXPECT_EQ(store.plainValues(), c.values);
  }
}

// A tab-form load gives each new cell the prior recorded under its key, so a
// load keeps the priors for every later evaluation.
TEST_F(ParameterFile, TabFormKeepsPriors) {
  kOSParameterManager store;
  ConstantPrior pa(-1.0), pk(-0.25), gone(-100.0);
  store.initParam("a", 1.0);
  store.initParam("Kd", "sed2", 1.0);
  store.initParam("dropped", 1.0);
  store.linkDistributionToParam(&pa, "a", "");
  store.linkDistributionToParam(&pk, "Kd", "sed2");
  store.linkDistributionToParam(&gone, "dropped", "");
  writeFile("in.txt", "new\t3\nKd[sed2]\t2\na\t5\n");
  store.initFromTabDelimitedFile("in.txt");
  EXPECT_DOUBLE_EQ(store.logLikelihood(false), -1.25);
  // A second load finds the priors again.
  writeFile("in.txt", "a\t6\ndropped\t1\n");
  store.initFromTabDelimitedFile("in.txt");
  EXPECT_DOUBLE_EQ(store.logLikelihood(false), -101.0);
}

TEST_F(ParameterFile, UnopenableFilesAreReportedAndChangeNothing) {
  kOSParameterManager store;
  store.initParam("a", 1.0);
  CountingTestModel model;
  model.bind(&store);
  model.refreshes = 0;
  struct Case {
    const char* what;
    std::function<bool()> op;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"write into a missing folder", [&] { return store.saveToFile("no/such/dir/p.txt", false); },
       "[Error]: Failed to write parameter file \"no/such/dir/p.txt\".\n"},
      {"write tab form", [&] { return store.saveToFile("", true); },
       "[Error]: Failed to write parameter file \"\".\n"},
      {"read colon form", [&] { return store.initFromFile("missing.txt"); },
       "[Error]: Failed to read parameter file \"missing.txt\".\n"},
      {"read tab form", [&] { return store.initFromTabDelimitedFile("missing.txt"); },
       "[Error]: Failed to read parameter file \"missing.txt\".\n"},
      {"read a folder in colon form", [&] { return store.initFromFile("."); },
       "[Error]: Failed to read parameter file \".\".\n"},
      {"read a folder in tab form", [&] { return store.initFromTabDelimitedFile("."); },
       "[Error]: Failed to read parameter file \".\".\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StdoutCapture capture;
    EXPECT_FALSE(c.op());
    EXPECT_EQ(capture.release(), c.message);
    EXPECT_EQ(store.namesForPlainValues(), std::vector<std::string>{"a"});
    EXPECT_EQ(store.plainValues(), std::vector<double>{1.0});
    EXPECT_EQ(model.refreshes, 0);
  }
}

// A file that opens but cannot be written whole is as lost as one that does
// not open.
TEST_F(ParameterFile, FullDeviceIsReportedAsWriteFailure) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  kOSParameterManager store;
  store.initParam("a", 1.0);
  StdoutCapture capture;
  EXPECT_FALSE(store.saveToFile("/dev/full", false));
  EXPECT_EQ(capture.release(), "[Error]: Failed to write parameter file \"/dev/full\".\n");
}

}  // namespace
