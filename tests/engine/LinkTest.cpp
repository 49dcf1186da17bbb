// Links: the four kinds of endpoints, the zero and add passes, fixed and keyed
// proportions, and equality.
#include "engine/kOSLink.h"
#include "NetworkTestModel.h"
#include "support/StdoutCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// All zero passes run before any add pass, so several links into one cell sum instead of one
// link's zeroing wiping another's contribution.
void drive(std::vector<kOSLink>& links) {
  for (kOSLink& link : links) link.zerodest();
  for (kOSLink& link : links) link.linkadd();
}

// column and other are plain doubles that stand in for data-table ports.
class Links : public ::testing::Test {
protected:
  NetworkTestModel a{"A", nullptr};
  NetworkTestModel b{"B", nullptr};
  double column = 0.0;  // a data-table port
  double other = 0.0;   // a second one
};

// ---- Endpoints ----------------------------------------------------------------

TEST_F(Links, EachKindCarriesTheSourceIntoTheDestinationAndNamesItsModels) {
  struct Case {
    const char* name;
    kOSLink link;
    const double* source;
    double* destination;
    kOSModel* dependsOn;
    kOSModel* subject;
  };
  // The establish overloads cover model to model, data to model, model to data, and data to data.
  // A model source may name a state variable (level) or a parameter (size).
  kOSLink modelToModel, dataToModel, modelToData, dataToData, stateToModel, paramToModel;
  modelToModel.establish(&a, "out", &b, "in");
  dataToModel.establish(&column, &b, "in2");
  modelToData.establish(&a, "out", &column);
  dataToData.establish(&column, &other);
  stateToModel.establish(&a, "level", &b, "in");
  paramToModel.establish(&a, "size", &b, "in");
  const std::vector<Case> cases = {
      {"model to model", modelToModel, &a.out, &b.in, &a, &b},
      {"data to model", dataToModel, &column, &b.in2, nullptr, &b},
      {"model to data", modelToData, &a.out, &column, &a, nullptr},
      {"data to data", dataToData, &column, &other, nullptr, nullptr},
      {"a second state as source", stateToModel, &a.level, &b.in, &a, &b},
      {"a parameter as source", paramToModel, &a.size, &b.in, &a, &b},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    a.out = 7.0, a.level = 4.0, a.size = 2.5, column = 3.0;
    *c.destination = 99.0;
    const double expected = *c.source;
    c.link.zerodest();
    EXPECT_EQ(*c.destination, 0.0);
    c.link.linkadd();
    EXPECT_EQ(*c.destination, expected);
    // dependsOn is the source model and subject is the destination model; each is null when that
    // end is a data port.
    EXPECT_EQ(c.link.dependsOn(), c.dependsOn);
    EXPECT_EQ(c.link.subject(), c.subject);
    EXPECT_EQ(c.link.destinationPort(), c.destination);
    EXPECT_EQ(c.link.sourcePort(), c.source);
  }
}

// Any null endpoint, in any of the eight overload positions, leaves the link equal to a
// default-constructed one and prints nothing.
TEST_F(Links, ANullEndpointLeavesTheLinkResetWithoutAMessage) {
  StdoutCapture capture;
  std::vector<kOSLink> links(8);
  links[0].establish(nullptr, "out", &b, "in");
  links[1].establish(&a, "out", nullptr, "in");
  links[2].establish(nullptr, &b, "in");
  links[3].establish(&column, nullptr, "in");
  links[4].establish(nullptr, "out", &column);
  links[5].establish(&a, "out", nullptr);
  links[6].establish(nullptr, &column);
  links[7].establish(&column, nullptr);
  for (size_t i = 0; i < links.size(); ++i) {
    EXPECT_TRUE(links[i] == kOSLink()) << "link " << i;
    EXPECT_EQ(links[i].dependsOn(), nullptr);
    EXPECT_EQ(links[i].subject(), nullptr);
  }
  EXPECT_EQ(capture.release(), "");
}

// Establishing again drops the earlier fixed proportion, and establishing with a null endpoint
// resets the link fully.
TEST_F(Links, EstablishingAgainStartsFromTheResetState) {
  kOSLink link;
  link.establish(&a, "out", &b, "in");
  link.setFixedProportion(0.5);
  link.establish(&column, &other);
  kOSLink plain;
  plain.establish(&column, &other);
  EXPECT_TRUE(link == plain);
  link.establish(nullptr, &other);
  EXPECT_TRUE(link == kOSLink());
}

TEST_F(Links, AnUnknownVariableMakesAnInertLinkThatStillNamesItsModels) {
  // Unknown destination: nothing is written, not even by the zero pass.
  // A state variable is no writable port either.
  for (const char* destination : {"nosuch", "out"}) {
    SCOPED_TRACE(destination);
    kOSLink link;
    // Neither "nosuch" nor the state variable "out" becomes a destination port. B's in, in2 and
    // out stay as they were, yet both models are still reported.
    link.establish(&a, "out", &b, destination);
    a.out = 5.0, b.in = 1.0, b.in2 = 2.0, b.out = 3.0;
    link.zerodest();
    link.linkadd();
    EXPECT_EQ(link.destinationPort(), nullptr);
    EXPECT_EQ(b.in, 1.0);
    EXPECT_EQ(b.in2, 2.0);
    EXPECT_EQ(b.out, 3.0);
    EXPECT_EQ(link.dependsOn(), &a);
    EXPECT_EQ(link.subject(), &b);
  }
  // Unknown source: the destination is zeroed and receives nothing.
  kOSLink fromNowhere;
  // With an unknown source, the zero pass still clears column from 4 to 0, and the add pass leaves
  // it at 0.
  fromNowhere.establish(&a, "nosuch", &column);
  column = 4.0;
  fromNowhere.zerodest();
  fromNowhere.linkadd();
  EXPECT_EQ(column, 0.0);
  EXPECT_EQ(fromNowhere.dependsOn(), &a);
}

// ---- Summation and proportions ------------------------------------------------

TEST_F(Links, LinksIntoOneCellSumOverOnePassPair) {
  NetworkTestModel c{"C", nullptr};
  // Traced: 2×1 + 10×0.5 + 100×0.25 = 2 + 5 + 25 = 32. The zero pass discards the preset 1000.
  a.out = 2.0, c.out = 10.0, column = 100.0;
  std::vector<kOSLink> links(3);
  links[0].establish(&a, "out", &b, "in");
  links[1].establish(&c, "out", &b, "in");
  links[1].setFixedProportion(0.5);
  links[2].establish(&column, &b, "in");
  links[2].setFixedProportion(0.25);
  b.in = 1000.0;
  drive(links);
  EXPECT_EQ(b.in, 2.0 + 5.0 + 25.0);
  // A second round starts from zero again rather than accumulating.
  drive(links);
  EXPECT_EQ(b.in, 32.0);
}

TEST_F(Links, FixedProportionsScaleTheSourceValue) {
  // The scaling includes a zero and a negative proportion: 8 becomes p × 8.
  for (double p : {0.5, 0.0, -2.0, 1e-3}) {
    SCOPED_TRACE(p);
    kOSLink link;
    link.establish(&column, &other);
    link.setFixedProportion(p);
    column = 8.0;
    link.zerodest();
    link.linkadd();
    EXPECT_EQ(other, p * 8.0);
  }
}

TEST_F(Links, KeyedProportionIsDestinationKeyOverSourceKey) {
  struct Case {
    double sourceKey, destinationKey, expected;
  };
  // A source key of 0 carries the whole value; a NaN key gives NaN.
  const Case cases[] = {
      {4.0, 2.0, 5.0}, {2.0, 4.0, 20.0}, {0.0, 3.0, 10.0}, {0.0, 0.0, 10.0},
      {kNaN, 2.0, kNaN}, {2.0, kNaN, kNaN}, {-2.0, 1.0, -5.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sourceKey << " -> " << c.destinationKey);
    kOSLink link;
    link.establish(&a, "out", &b, "in");
    link.setKeyedProportion("size");
    a.out = 10.0, a.size = c.sourceKey, b.size = c.destinationKey;
    link.zerodest();
    link.linkadd();
    if (std::isnan(c.expected)) {
      EXPECT_TRUE(std::isnan(b.in));
    } else {
      EXPECT_EQ(b.in, c.expected);
    }
  }
}

TEST_F(Links, KeyedProportionFollowsTheKeysAtEveryZeroPass) {
  kOSLink link;
  link.establish(&a, "out", &b, "in");
  link.setKeyedProportion("level");  // a state variable as key
  a.out = 12.0, a.level = 4.0, b.level = 1.0;
  // The keys are read at the zero pass, while 4 and 1 still hold, so the add pass gives 12×1/4 =
  // 3. The next zero pass sees 1 and 1, which gives 12.
  link.zerodest();
  a.level = 1.0;  // changed after the zero pass: not seen until the next one
  link.linkadd();
  EXPECT_EQ(b.in, 3.0);
  link.zerodest();
  link.linkadd();
  EXPECT_EQ(b.in, 12.0);
}

// Keying fails when either end is a data port or when the key name is unknown. It prints an error
// and leaves a plain link with proportion 1 that is not fixed.
TEST_F(Links, AKeyThatCannotBeResolvedPrintsAnErrorAndKeepsProportionOne) {
  kOSLink dataToModel, modelToData, missingKey, afterFixed;
  dataToModel.establish(&column, &b, "in");
  modelToData.establish(&a, "out", &column);
  missingKey.establish(&a, "out", &b, "in");
  afterFixed.establish(&a, "out", &b, "in");
  afterFixed.setFixedProportion(0.5);
  {
    StdoutCapture capture;
    dataToModel.setKeyedProportion("size");
    modelToData.setKeyedProportion("size");
    missingKey.setKeyedProportion("volume");
    afterFixed.setKeyedProportion("volume");
    EXPECT_EQ(capture.release(),
              "[Error]: Could not make link proportional to size.\n"
              "[Error]: Could not make link proportional to size.\n"
              "[Error]: Could not make link proportional to volume.\n"
              "[Error]: Could not make link proportional to volume.\n");
  }
  kOSLink plainModelToModel;
  plainModelToModel.establish(&a, "out", &b, "in");
  EXPECT_TRUE(missingKey == plainModelToModel);
  EXPECT_TRUE(afterFixed == plainModelToModel);  // the failed key also ends the fixed value
  a.out = 6.0, column = 6.0;
  std::vector<kOSLink> links = {dataToModel, afterFixed};
  // Both links write into b.in: 6 from column plus 6 from a.out, because afterFixed lost its 0.5,
  // for a total of 12.
  drive(links);
  EXPECT_EQ(b.in, 12.0);
}

TEST_F(Links, ALaterProportionReplacesAnEarlierOne) {
  // Whichever proportion is set last wins. Keyed: 10×1/4 = 2.5. Fixed: 10×0.5 = 5.
  a.out = 10.0, a.size = 4.0, b.size = 1.0;
  kOSLink fixedThenKeyed, keyedThenFixed;
  fixedThenKeyed.establish(&a, "out", &b, "in");
  fixedThenKeyed.setFixedProportion(0.5);
  fixedThenKeyed.setKeyedProportion("size");
  fixedThenKeyed.zerodest();
  fixedThenKeyed.linkadd();
  EXPECT_EQ(b.in, 2.5);
  keyedThenFixed.establish(&a, "out", &b, "in");
  keyedThenFixed.setKeyedProportion("size");
  keyedThenFixed.setFixedProportion(0.5);
  keyedThenFixed.zerodest();
  keyedThenFixed.linkadd();
  EXPECT_EQ(b.in, 5.0);
}

// ---- Equality -----------------------------------------------------------------

TEST_F(Links, EqualityComparesEveryField) {
  // make sets a fixed proportion only when fixed is true, so a fixed proportion of 1.0 still
  // differs from the default.
  auto make = [&](const char* source, double proportion, bool fixed) {
    kOSLink link;
    link.establish(&a, source, &b, "in");
    if (fixed) link.setFixedProportion(proportion);
    return link;
  };
  kOSLink keyed = make("out", 1.0, false);
  keyed.setKeyedProportion("size");
  kOSLink keyedOther = make("out", 1.0, false);
  keyedOther.setKeyedProportion("level");
  kOSLink reversed;
  reversed.establish(&b, "out", &a, "in");
  // A NaN proportion makes the link unequal to itself, which shows proportions are compared as
  // doubles; != gives the opposite of ==.
  kOSLink nanLink = make("out", kNaN, true);

  EXPECT_TRUE(make("out", 0.5, true) == make("out", 0.5, true));
  EXPECT_TRUE(make("out", 1.0, false) == make("out", 1.0, false));
  EXPECT_TRUE(keyed == keyed);
  EXPECT_FALSE(make("out", 0.5, true) == make("out", 0.25, true));
  EXPECT_FALSE(make("out", 1.0, false) == make("out", 1.0, true));  // only one has the fixed flag
  EXPECT_FALSE(make("out", 1.0, false) == make("level", 1.0, false));
  EXPECT_FALSE(make("out", 1.0, false) == reversed);
  EXPECT_FALSE(make("out", 1.0, false) == keyed);
  EXPECT_FALSE(keyed == keyedOther);
  EXPECT_FALSE(nanLink == nanLink);
  EXPECT_TRUE(nanLink != nanLink);
}

}  // namespace
