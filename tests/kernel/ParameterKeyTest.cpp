// Parameter keys: the flagged string held inside the store, its literal form
// "name[id]", and the order that the flagged strings give to every listing.
#include "kernel/kOSParameterManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct KeyCase {
  std::string name, id, flagged, literal;
};

TEST(ParameterKey, EncodesAndDecodesNameAndId) {
  const std::vector<KeyCase> cases = {
      {"Kd", "", "Kd", "Kd"},
      {"Kd", "sed2", "# 2 4 @Kdsed2", "Kd[sed2]"},
      // "@" inside name or id: the first "@" is the separator, the lengths
      // split the rest.
      {"Ps@0", "m1", "# 4 2 @Ps@0m1", "Ps@0[m1]"},
      {"a", "@b@", "# 1 3 @a@b@", "a[@b@]"},
      {"ten_bytes_", "x", "# 10 1 @ten_bytes_x", "ten_bytes_[x]"},
  };
  kOSParameterManager store;
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name + "/" + c.id);
    EXPECT_EQ(store.makeFlaggedStr(c.name, c.id), c.flagged);
    EXPECT_EQ(store.makeLiteralFlaggedStr(c.flagged), c.literal);
    EXPECT_EQ(store.makeFlaggedStr(c.literal), c.flagged);
    std::string name = "stale", id = "stale";
    store.decomposeFlaggedStr(c.flagged, name, id);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(id, c.id);
  }
}

// Keys that are no well-formed flagged strings come back whole as the name.
// Negative and overflowing lengths must not crash or index out of range.
TEST(ParameterKey, MalformedKeysDecodeAsPlainNames) {
  const std::vector<std::string> keys = {
      "# 2 4 @Kdsed",                         // rest shorter than the lengths
      "# 2 4 @Kdsed2x",                       // rest longer
      "# 2 4 Kdsed2",                         // no separator
      "# -1 4 @abc",                          // negative length
      "# 4 -1 @abc",
      "# -2 -2 @",
      "# 99999999999999999999 1 @ab",         // overflowing length
      "# 4294967297 1 @ab",                   // would wrap to 1 in 32 bits
      "# 18446744073709551615 3 @abc",        // would wrap to -1 in 64 bits
      "#",
      "# x @ab",                              // no number: both read as 0
  };
  kOSParameterManager store;
  for (const std::string& key : keys) {
    SCOPED_TRACE(key);
    std::string name, id = "stale";
    store.decomposeFlaggedStr(key, name, id);
    EXPECT_EQ(name, key);
    EXPECT_EQ(id, "");
    EXPECT_EQ(store.makeLiteralFlaggedStr(key), key);
  }
  // A number that cannot be read counts as 0, and so does every later one:
  // "#@" followed by nothing is a well-formed key of empty name and id.
  std::string name = "x", id = "y";
  store.decomposeFlaggedStr("#x@", name, id);
  EXPECT_EQ(name, "");
  EXPECT_EQ(id, "");
  // Leading white space before the "#" is skipped.
  store.decomposeFlaggedStr(" \t# 2 1 @Kdx", name, id);
  EXPECT_EQ(name, "Kd");
  EXPECT_EQ(id, "x");
  // A malformed key is an ordinary key of the store.
  store.initParam("# -1 4 @abc", 2.0);
  EXPECT_EQ(store.namesForPlainValues(), std::vector<std::string>{"# -1 4 @abc"});
  EXPECT_DOUBLE_EQ(store.valueForParam("# -1 4 @abc"), 2.0);
}

TEST(ParameterKey, ParsesLiteralKeys) {
  kOSParameterManager store;
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"Kd[sed2]", store.makeFlaggedStr("Kd", "sed2")},
      {"Kd [ sed2 ]", store.makeFlaggedStr("Kd", "sed2")},
      {"\tK d[se d2]\t", store.makeFlaggedStr("Kd", "sed2")},
      {"Kd[]", "Kd"},
      {"Kd", "Kd"},
      {" Kd ", "Kd"},
      {"[sed2]", "[sed2]"},          // "[" at the start: no name
      {"Kd[sed2]x", "Kd[sed2]x"},    // "]" not last
      {"Kd]sed2[", "Kd]sed2["},      // "[" after "]"
      {"Kd[sed2", "Kd[sed2"},
      {"a[b]c]", store.makeFlaggedStr("a", "b]c")},
      {"a[b[c]", store.makeFlaggedStr("a[b", "c")},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    EXPECT_EQ(store.makeFlaggedStr(c.first), c.second);
  }
}

// Every key with an id begins with "# " and sorts before the plain names;
// among them the length texts decide first, byte by byte.
TEST(ParameterKey, ByteOrderOfFlaggedStringsDecidesListingOrder) {
  kOSParameterManager store;
  const std::string tenBytes = store.makeFlaggedStr("abcdefghij", "z");
  const std::string nineBytes = store.makeFlaggedStr("abcdefghi", "a");
  const std::string shortId = store.makeFlaggedStr("Kd", "a");
  EXPECT_LT(tenBytes, nineBytes);  // "# 10 ..." < "# 9 ..."
  EXPECT_LT(shortId, nineBytes);
  EXPECT_LT(nineBytes, std::string("0plain"));
  EXPECT_LT(nineBytes, std::string("Kd"));
  EXPECT_LT(std::string("Kd"), std::string("k2"));  // upper case first
}

TEST(ParameterKey, CellsWithoutKeyAreListedAsUndefined) {
  kOSParameterManager store;
  store.initParam("a", 1.0);
  store.initParam("Kd", "sed2", 2.0);
  store.initParam("a", 3.0);  // the first cell of a loses its key
  EXPECT_EQ(store.numberOfParams(), 3);
  EXPECT_EQ(store.namesForPlainValues(),
            (std::vector<std::string>{"< UNDEFINED >", "Kd[sed2]", "a"}));
  EXPECT_EQ(store.plainValues(), (std::vector<double>{1.0, 2.0, 3.0}));
  EXPECT_DOUBLE_EQ(store.valueForParam("a"), 3.0);
  EXPECT_EQ(store.indexOfParam("a"), 2);
  EXPECT_EQ(store.indexOfParam(store.makeFlaggedStr("Kd", "sed2")), 1);
  EXPECT_EQ(store.indexOfParam("Kd[sed2]"), -1);  // the literal form is no key
}

}  // namespace
