// The command interpreter's frame check, keyword and parameter counts, and the
// numeric checks of command parameters: everything that is decided before a
// command touches the layout, so no layout is loaded here.
#include "app/commands.h"
#include "app/help.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "support/StdoutCapture.h"

namespace {

std::string notUnderstood(const std::string& request) {
  return "@I don't understand your command (\"" + request + "\")\n";
}

// Requests that are refused before any layout is asked: processcmd must not
// reach the (absent) layout and prints nothing.
TEST(CommandInterpreter, RefusesRequestsItDoesNotUnderstand) {
  const std::string requests[] = {
      "",
      "@",
      "\n",
      "@\n",
      "@|\n",
      "@||||\n",
      // No "@", or no final line feed.
      "RUN|out.txt\n",
      "@RUN|out.txt",
      "@RUN|out.txt\n ",
      // Keywords compare whole and case-sensitively.
      "@run|out.txt\n",
      "@RUNX|out.txt\n",
      "@ RUN|out.txt\n",
      "@EVAL\r\n",
      "@FOO\n",
      // Parameter counts outside a row's range.
      "@RUN\n",
      "@RUN|p.txt|out.txt|x\n",
      "@RUN_VESTRA|p.txt\n",
      "@RUN_VESTRA|a|b|c\n",
      "@CAL\n",
      "@CAL|a|b|c\n",
      "@EVAL|a|b\n",
      "@SENS_LOC|y\n",
      "@SENS_LOC|y|0.1|out.txt|x\n",
      "@SENS_REG|y|0.1\n",
      "@SENS_REG|y|0.1|out.txt|10|x\n",
      "@CONF_VESTRA\n",
      "@CONF_VESTRA|a|b\n",
      "@INFO\n",
      "@INFO|a|b\n",
      "@MCMC|s.txt|100\n",
      "@MCMC|s.txt|100|10|p.txt|1|x\n",
      "@MCMC_HAARIO|s.txt|100\n",
      "@MCMC_HAARIO|s.txt|100|10|p.txt|1\n",
      "@SAMPLE_HIST|s.txt|h.txt\n",
      "@SAMPLE_HIST|s.txt|h.txt|10|x\n",
      "@RUN_SAMPLE|s.txt\n",
      "@RUN_SAMPLE|s.txt|o.txt|x\n",
      "@DO_SERIES|s.txt\n",
      "@DO_SERIES|s.txt|10|x\n",
      "@DO_PRED_SERIES|s.txt\n",
      "@DO_PRED_SERIES|s.txt|10|x\n",
      "@DO_BEST_SERIES\n",
      "@DO_BEST_SERIES|a|b\n",
      "@SEQ_CAL|flag\n",
      "@SEQ_CAL|flag|out.txt|x\n",
      "@SEQ_INP|flag|input\n",
      "@SEQ_INP|flag|input|out.txt|prior|x\n",
      // Empty fields vanish, so these have too few parameters.
      "@RUN||\n",
      "@INFO||\n",
      std::string("@HELP\0|x\n", 9),
  };
  ASSERT_EQ(setup, nullptr);
  for (const std::string& request : requests) {
    StdoutCapture capture;
    EXPECT_EQ(processcmd(request), notUnderstood(request)) << "request " << request;
    EXPECT_EQ(capture.release(), "") << "request " << request;
  }
}

TEST(CommandInterpreter, NotUnderstoodReplyOfTheEmptyRequestQuotesNothing) {
  EXPECT_EQ(processcmd(""), "@I don't understand your command (\"\")\n");
  EXPECT_EQ(processcmd("@\n"), "@I don't understand your command (\"@\n\")\n");
}

TEST(CommandInterpreter, HelpTakesAnyNumberOfParametersAndSearchesTheFirst) {
  struct Case {
    std::string request;
    std::string search;
  };
  const Case cases[] = {
      {"@HELP\n", ""},
      {"@HELP|run|more\n", "run"},
      {"@HELP||mcmc|\n", "mcmc"},
      {"@|HELP|xyz\n", "xyz"},
      {"@HELP|a|b|c|d|e|f|g\n", "a"},
  };
  for (const Case& c : cases) {
    std::string expected;
    {
      StdoutCapture capture;
      printHelp(c.search);
      expected = capture.release();
    }
    StdoutCapture capture;
    EXPECT_EQ(processcmd(c.request), "@HELP completed.\n") << c.request;
    EXPECT_EQ(capture.release(), expected) << c.request;
  }
}

TEST(CommandInterpreter, RealParametersMustBeWholeFiniteNumbers) {
  struct Case {
    std::string field;
    bool valid;
    double value;
  };
  const Case cases[] = {
      {"0.1", true, 0.1},
      {" 0.2", true, 0.2},   // leading white space is skipped by the conversion
      {"\t-3e2", true, -300.0},
      {"+5", true, 5.0},
      {"1e-3", true, 1e-3},
      {"0x10", true, 16.0},  // the C conversion reads hexadecimal too
      {"0.1x", false, 0},
      {"0.2 ", false, 0},    // trailing white space is not consumed
      {"0.1\r", false, 0},
      {"", false, 0},
      {" ", false, 0},
      {"x", false, 0},
      {"inf", false, 0},
      {"-infinity", false, 0},
      {"nan", false, 0},
      {"1e999", false, 0},   // overflows to infinity
      {std::string("1\0" "5", 3), false, 0},
  };
  for (const Case& c : cases) {
    double value = -42.0;
    EXPECT_EQ(readRealParameter(c.field, &value), c.valid) << "field \"" << c.field << "\"";
    EXPECT_EQ(value, c.valid ? c.value : -42.0) << "field \"" << c.field << "\"";
  }
}

TEST(CommandInterpreter, IntegerParametersMustBeWholeDecimalNumbersWithinInt) {
  struct Case {
    std::string field;
    bool valid;
    int value;
  };
  const Case cases[] = {
      {"100", true, 100},
      {"-1", true, -1},
      {" 7", true, 7},
      {"+3", true, 3},
      {"007", true, 7},      // base 10: a leading zero is no octal prefix
      {"2147483647", true, INT_MAX},
      {"-2147483648", true, INT_MIN},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"99999999999999999999", false, 0},
      {"0x10", false, 0},
      {"10.0", false, 0},
      {"1e3", false, 0},
      {"10 ", false, 0},
      {"", false, 0},
      {" ", false, 0},
      {"ten", false, 0},
  };
  for (const Case& c : cases) {
    int value = -42;
    EXPECT_EQ(readIntParameter(c.field, &value), c.valid) << "field \"" << c.field << "\"";
    EXPECT_EQ(value, c.valid ? c.value : -42) << "field \"" << c.field << "\"";
  }
}

}  // namespace
