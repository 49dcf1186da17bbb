// The echo form in which the server's console shows requests and replies.
#include <gtest/gtest.h>

#include "app/kOSServer.h"

namespace {

TEST(EchoFormTest, DropsTheFrameAndShowsSeparatorsAsBlanks) {
  const struct {
    std::string text;
    std::string echo;
  } cases[] = {
      {"@RUN|p.txt|out.txt\n", "RUN p.txt out.txt"},
      {"@RUN completed.\n", "RUN completed."},
      {"@EVAL returned 1.5\n", "EVAL returned 1.5"},
      // Only the first and last character go, whatever they are.
      {"RUN|x|y", "UN x "},
      {"@||\n", "  "},
      {"@\n", ""},
      {"@", ""},
      {"", ""},
      // A reply of two lines keeps its inner line feed.
      {"@I don't understand your command (\"@FOO\n\")\n",
       "I don't understand your command (\"@FOO\n\")"},
  };
  for (const auto& c : cases) EXPECT_EQ(makeCommandFancy(c.text), c.echo) << c.text;
}

}  // namespace
