// Splitting of table lines, series lines and command requests into fields.
#include "data/Tokenize.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct TokenizeCase {
  const char* text;
  const char* delimiters;
  std::vector<std::string> tokens;
};

const TokenizeCase kTokenizeCases[] = {
    {"1 2.5\t3", " \t", {"1", "2.5", "3"}},
    // Runs of delimiters are one separator; leading and trailing ones give nothing.
    {"  \t a \t\t b  ", " \t", {"a", "b"}},
    {" \t \t", " \t", {}},
    {"", " \t", {}},
    {"", "", {}},
    // Without delimiters the whole text is one token.
    {"a b|c", "", {"a b|c"}},
    // A carriage return is no field delimiter: it stays in the last field.
    {"1\t2\r", " \t", {"1", "2\r"}},
    // A command request: an empty parameter gives no token, so later ones move up.
    {"RUN|params.txt|result.txt", "|", {"RUN", "params.txt", "result.txt"}},
    {"EVAL||p.txt|", "|", {"EVAL", "p.txt"}},
    {"|x|", "|", {"x"}},
};

TEST(Tokenize, SplitsIntoMaximalRunsOfNonDelimiters) {
  for (const TokenizeCase& c : kTokenizeCases) {
    std::vector<std::string> tokens = {"left", "over"};
    Tokenize(c.text, tokens, c.delimiters);
    EXPECT_EQ(tokens, c.tokens) << "text \"" << c.text << "\" delimiters \"" << c.delimiters
                                << "\"";
  }
}

}  // namespace
