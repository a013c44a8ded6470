// Reply fields, the reply test and random codes.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <set>

#include "common/cy.h"

namespace {

// name labels a failing case; text is searched for the markers open and close; expected is the
// field getTagValue must return.
struct TagCase {
  const char* name;
  std::string text;
  std::string open;
  std::string close;
  std::string expected;
};

// The cases pin the rules. The value starts after the first opening marker and stops at the first
// closing marker or next opening marker after it, whichever comes first. If no closing marker
// follows, the value runs to the end, so "[/id]x[id]abc" gives "abc". If the closing marker never
// occurs, or the opening marker is empty or absent, the result is empty. Matching is
// case-sensitive.
TEST(GetTagValue, FollowsTheFieldRules) {
  const TagCase cases[] = {
      {"field present once", "success:[nickname]张三[/nickname]", "[nickname]", "[/nickname]",
       "张三"},
      {"inner blanks and line breaks kept", "success:[id] a b\r\nc [/id]", "[id]", "[/id]",
       " a b\r\nc "},
      {"empty field", "success:[id][/id]", "[id]", "[/id]", ""},
      {"first of two occurrences", "[id]1[/id][id]2[/id]", "[id]", "[/id]", "1"},
      {"no closing marker anywhere", "success:[id]1", "[id]", "[/id]", ""},
      {"no opening marker", "success:1[/id]", "[id]", "[/id]", ""},
      {"closing only before opening, to the end", "[/id]x[id]abc", "[id]", "[/id]", "abc"},
      {"closing only before opening, to the next opening", "[/id][id]abc[id]def", "[id]", "[/id]",
       "abc"},
      {"opening at the very end", "[/id]x[id]", "[id]", "[/id]", ""},
      {"opening followed by opening", "[/id][id][id]x[/id]", "[id]", "[/id]", ""},
      {"closing after the next opening only", "[a]1[a]2[/a]", "[a]", "[/a]", "1"},
      {"markers of another case", "success:[ID]1[/ID]", "[id]", "[/id]", ""},
      {"empty text", "", "[id]", "[/id]", ""},
      {"empty opening marker", "a[/id]", "", "[/id]", ""},
      {"command word with slash", "qlm://login/", "qlm://", "/", "login"},
      {"command word without slash", "qlm://login", "qlm://", "/", "login"},
      {"command word with more path", "qlm://allmission/?x=1", "qlm://", "/", "allmission"},
      {"fields in any order", "success:[b]2[/b][a]1[/a]", "[a]", "[/a]", "1"},
  };
  for (const TagCase& c : cases) {
    EXPECT_EQ(cy::getTagValue(c.text, c.open, c.close), c.expected) << c.name;
  }
}

TEST(IsServerReply, LooksForEitherMarkerAnywhere) {
  // Only the exact lowercase forms "success:" and "error:" count, at any position; "error" without
  // its colon and the empty reply do not.
  const std::pair<std::string, bool> cases[] = {
      {"success:[nickname]x[/nickname]", true},
      {"error:用户名或密码错误", true},
      {"some text error: in the middle", true},
      {"prefix success:", true},
      {"Success:[id]1[/id]", false},
      {"ERROR:", false},
      {"error", false},
      {"", false},
  };
  for (const auto& [reply, expected] : cases) {
    EXPECT_EQ(cy::isServerReply(reply), expected) << reply;
  }
}

TEST(RandomInt, StaysWithinBoundsAndReachesEveryValue) {
  // Both bounds are inclusive; {0, 0} has one value and {-5, -1} is all negative.
  const std::pair<int, int> ranges[] = {{3, 7}, {-5, -1}, {0, 0}, {1, 39}};
  for (const auto& [low, high] : ranges) {
    std::set<int> seen;
    for (int k = 0; k < 4000; ++k) {
      const int v = cy::randomInt(low, high);
      ASSERT_GE(v, low);
      ASSERT_LE(v, high);
      seen.insert(v);
    }
    // high - low + 1 is the number of values in the range, e.g. 3..7 gives 5, so in 4000 draws
    // every value must appear at least once.
    EXPECT_EQ(seen.size(), static_cast<size_t>(high - low + 1)) << low << ".." << high;
  }
}

// Over INT_MIN..INT_MAX, high - low + 1 does not fit in an int, so this only checks that results
// stay in range and that two draws differ.
TEST(RandomInt, WidestRangeStaysWithinBounds) {
  for (int k = 0; k < 10000; ++k) {
    const int v = cy::randomInt(INT_MIN, INT_MAX);
    ASSERT_GE(v, INT_MIN);
    ASSERT_LE(v, INT_MAX);
  }
  EXPECT_NE(cy::randomInt(INT_MIN, INT_MAX), cy::randomInt(INT_MIN, INT_MAX));
}

TEST(RandomCode, LengthBelowOneGivesEmptyText) {
  // Zero and negative lengths both give an empty code.
  EXPECT_EQ(cy::randomCode(0), "");
  EXPECT_EQ(cy::randomCode(-3), "");
}

TEST(RandomCode, DrawsPositionsOneToThirtyNineWithTheirWeights) {
  // Weights of the 39 drawable positions: 2, 3, 5, 6, 7, 8 three times; 4 and H twice; 9 and
  // every other letter once.
  std::map<char, int> weight;
  for (char c : std::string("235678")) weight[c] = 3;
  weight['4'] = 2;
  weight['H'] = 2;
  for (char c : std::string("9ABCDEFGJKMNPQRST")) weight[c] = 1;
  // 25 distinct characters whose weights add up to 39: 6 × 3 + 2 × 2 + 17 × 1.
  ASSERT_EQ(weight.size(), 25u);

  // 2000 draws per position, so a weight-1 character is expected 2000 times and a weight-3 one
  // 6000 times.
  const int draws = 39 * 2000;
  std::map<char, int> counts;
  const std::string code = cy::randomCode(draws);
  ASSERT_EQ(code.size(), static_cast<size_t>(draws));
  for (char c : code) {
    ASSERT_TRUE(weight.count(c)) << "character outside the alphabet: " << c;
    ++counts[c];
  }
  for (const auto& [c, w] : weight) {
    // For '2': 78000 × 3 / 39 = 6000, with 15% leeway allowing 5100 to 6900.
    const double expected = draws * w / 39.0;
    EXPECT_NEAR(counts[c], expected, expected * 0.15) << c;
  }
}

TEST(RandomCode, EachCallDrawsANewCode) {
  std::set<std::string> codes;
  for (int k = 0; k < 200; ++k) {
    const std::string code = cy::randomCode(8);
    ASSERT_EQ(code.size(), 8u);
    codes.insert(code);
  }
  // No two of the 200 eight-character codes may repeat.
  EXPECT_EQ(codes.size(), 200u);
}

}  // namespace
