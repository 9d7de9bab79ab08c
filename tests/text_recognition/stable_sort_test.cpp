/*
 * Compares stableSort with std::stable_sort over many sizes and shapes of input, then runs it with
 * predicates that are no ordering at all. Elements carry the position they were collected at, so
 * comparing positions checks the order of keys and of ties at once. For the broken predicates the
 * demand is weaker: no element lost or repeated, and the same result on a second run of the cyclic
 * one.
 */
#include "text_recognition/stable_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

namespace quistra::testing {
namespace {

// An element that remembers where it was collected.
struct Tagged {
  int key;
  int index;
};

std::vector<Tagged> tagged(const std::vector<int>& keys) {
  std::vector<Tagged> out;
  for (int i = 0; i < static_cast<int>(keys.size()); ++i) out.push_back({keys[i], i});
  return out;
}

// Keys compared only by their tens: elements with equal tens are not separated.
bool byTens(const Tagged& a, const Tagged& b) { return a.key / 10 < b.key / 10; }

TEST(StableSort, SortsAndKeepsTheOrderOfUnseparatedElementsAtEverySize) {
  std::mt19937 random(11);
  // The sizes lie on both sides of 64 and 128, where the run length jumps: minimumRunLength gives
  // 63 for 63 elements but 32 for 64.
  for (std::size_t count : {0u, 1u, 2u, 3u, 20u, 63u, 64u, 65u, 100u, 127u, 128u, 129u, 1000u, 5000u}) {
    for (int shape = 0; shape < 4; ++shape) {
      std::vector<int> keys(count);
      for (std::size_t i = 0; i < count; ++i) {
        switch (shape) {
          case 0: keys[i] = static_cast<int>(random() % 500); break;                // random, many ties
          case 1: keys[i] = static_cast<int>(i); break;                             // ascending
          // Times 10 puts each key in a ten of its own, so byTens sees no ties; plain 29 and 28
          // would tie.
          case 2: keys[i] = static_cast<int>(count - i) * 10; break;                // strictly descending
          // Blocks of 37 alternate between falling and rising: with 100 elements the keys go 100
          // down to 64, then 37 up to 73, then 26 down to 1.
          case 3: keys[i] = static_cast<int>((i / 37) % 2 ? i : count - i); break;  // mixed runs
        }
      }
      std::vector<Tagged> sorted = tagged(keys);
      stableSort(sorted, byTens);
      std::vector<Tagged> expected = tagged(keys);
      std::stable_sort(expected.begin(), expected.end(), byTens);  // a strict weak order here
      ASSERT_EQ(sorted.size(), expected.size());
      for (std::size_t i = 0; i < count; ++i) {
        EXPECT_EQ(sorted[i].index, expected[i].index) << "count " << count << " shape " << shape << " at " << i;
      }
    }
  }
}

TEST(StableSort, DescendingRunsWithTiesStayStable) {
  // Equal neighbours end a descending run, so they are never reversed.
  std::vector<int> keys;
  // The integer division comes first, so keys fall in groups of three: 660, 660, 660, 650 and so
  // on.
  for (int i = 0; i < 200; ++i) keys.push_back((200 - i) / 3 * 10);
  std::vector<Tagged> sorted = tagged(keys);
  stableSort(sorted, byTens);
  for (std::size_t i = 1; i < sorted.size(); ++i) {
    ASSERT_LE(sorted[i - 1].key, sorted[i].key);
    if (sorted[i - 1].key == sorted[i].key) {
      EXPECT_LT(sorted[i - 1].index, sorted[i].index);
    }
  }
}

bool isPermutation(const std::vector<Tagged>& v) {
  std::vector<int> indices;
  for (const Tagged& t : v) indices.push_back(t.index);
  std::sort(indices.begin(), indices.end());
  // Sorted indices must read 0, 1, 2 and so on; a lost or repeated element breaks the sequence.
  for (int i = 0; i < static_cast<int>(indices.size()); ++i)
    if (indices[i] != i) return false;
  return true;
}

// The cycle puts 0 before 1, 1 before 2 and 2 before 0. std::stable_sort is undefined for such
// predicates, so there is no reference order to compare with.
TEST(StableSort, AnyPredicateEndsWithAPermutation) {
  // Rock, paper, scissors: a cycle. Also an always-true and a random predicate.
  const auto cyclic = [](const Tagged& a, const Tagged& b) { return (a.key + 1) % 3 == b.key % 3; };
  const auto always = [](const Tagged&, const Tagged&) { return true; };
  std::mt19937 coin(3);
  const auto random = [&coin](const Tagged&, const Tagged&) { return coin() % 2 == 0; };
  for (std::size_t count : {10u, 63u, 64u, 300u, 4097u}) {
    std::vector<int> keys(count);
    std::iota(keys.begin(), keys.end(), 0);
    std::vector<Tagged> a = tagged(keys), b = tagged(keys), c = tagged(keys), again = tagged(keys);
    stableSort(a, cyclic);
    stableSort(b, always);
    stableSort(c, random);
    EXPECT_TRUE(isPermutation(a)) << count;
    EXPECT_TRUE(isPermutation(b)) << count;
    EXPECT_TRUE(isPermutation(c)) << count;
    // Only the cyclic predicate is repeated: the random one draws on from coin, so its answers
    // would differ.
    stableSort(again, cyclic);
    for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(a[i].index, again[i].index) << "deterministic";
  }
}

TEST(StableSort, MinimumRunLength) {
  using sort_detail::minimumRunLength;
  // The results match dividing by a power of two and rounding up: 1000 / 16 is 62.5, giving 63,
  // and 65 / 2 is 32.5, giving 33.
  EXPECT_EQ(minimumRunLength(63), 63u);
  EXPECT_EQ(minimumRunLength(64), 32u);
  EXPECT_EQ(minimumRunLength(65), 33u);
  EXPECT_EQ(minimumRunLength(128), 32u);
  EXPECT_EQ(minimumRunLength(1000), 63u);
  EXPECT_EQ(minimumRunLength(1024), 32u);
}

}  // namespace
}  // namespace quistra::testing
