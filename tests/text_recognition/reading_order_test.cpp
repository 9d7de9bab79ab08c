#include "text_recognition/reading_order_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

namespace quistra {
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
  for (std::size_t count : {0u, 1u, 2u, 3u, 20u, 63u, 64u, 65u, 100u, 127u, 128u, 129u, 1000u, 5000u}) {
    for (int shape = 0; shape < 4; ++shape) {
      std::vector<int> keys(count);
      for (std::size_t i = 0; i < count; ++i) {
        switch (shape) {
          case 0: keys[i] = static_cast<int>(random() % 500); break;                // random, many ties
          case 1: keys[i] = static_cast<int>(i); break;                             // ascending
          case 2: keys[i] = static_cast<int>(count - i) * 10; break;                // strictly descending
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
  for (int i = 0; i < static_cast<int>(indices.size()); ++i)
    if (indices[i] != i) return false;
  return true;
}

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
    stableSort(again, cyclic);
    for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(a[i].index, again[i].index) << "deterministic";
  }
}

TEST(StableSort, MinimumRunLength) {
  using sort_detail::minimumRunLength;
  EXPECT_EQ(minimumRunLength(63), 63u);
  EXPECT_EQ(minimumRunLength(64), 32u);
  EXPECT_EQ(minimumRunLength(65), 33u);
  EXPECT_EQ(minimumRunLength(128), 32u);
  EXPECT_EQ(minimumRunLength(1000), 63u);
  EXPECT_EQ(minimumRunLength(1024), 32u);
}

TextItem word(const char* text, double x, double y) { return {text, 1, {x, y, 0.05, 0.05}}; }

std::vector<std::string> textsOf(const std::vector<TextItem>& items) {
  std::vector<std::string> out;
  for (const TextItem& i : items) out.push_back(i.text);
  return out;
}

struct ReadingCase {
  const char* name;
  std::vector<TextItem> items;
  std::vector<std::string> order;
};

TEST(SortInReadingOrder, RowsFromTheTopLeftToRight) {
  const ReadingCase cases[] = {
      {"the lower line collected first",
       {word("lower", 0.1, 0.5), word("line", 0.3, 0.5), word("upper", 0.1, 0.2), word("line2", 0.3, 0.2)},
       {"upper", "line2", "lower", "line"}},
      {"one row with a slight slant",
       {word("c", 0.7, 0.41), word("a", 0.1, 0.4), word("b", 0.4, 0.415)},
       {"a", "b", "c"}},
      {"equal positions keep their collected order",
       {word("first", 0.2, 0.3), word("second", 0.2, 0.3), word("third", 0.2, 0.3)},
       {"first", "second", "third"}},
      // a and b are one row (b is left of a), b and c are one row (c is left of b), a
      // and c are not (a is above c): a cycle, whose order the insertion sort fixes.
      {"rows that chain",
       {word("a", 0.5, 0.0), word("b", 0.3, 0.015), word("c", 0.1, 0.03)},
       {"b", "a", "c"}},
      {"rows that chain, collected in reverse",
       {word("c", 0.1, 0.03), word("b", 0.3, 0.015), word("a", 0.5, 0.0)},
       {"c", "b", "a"}},
  };
  for (const ReadingCase& c : cases) {
    std::vector<TextItem> items = c.items;
    sortInReadingOrder(items);
    EXPECT_EQ(textsOf(items), c.order) << c.name;
  }
}

// Interleaved staircases, where rows chain across the whole list: the order that the
// platform's sort gives them, below the insertion-sort size and above it.
TEST(SortInReadingOrder, ChainedRowsComeOutInThePlatformsOrder) {
  struct Golden {
    int count;
    std::vector<int> order;
  };
  const Golden cases[] = {
      {40,
       {
        0, 1, 3, 2, 4, 6, 5, 7, 9, 8, 11, 10, 12, 14, 13, 15, 17, 16, 18, 20, 19, 22, 21, 23, 25,
        24, 26, 28, 27, 29, 31, 30, 33, 32, 34, 36, 35, 37, 39, 38}},
      {150,
       {
        0, 101, 50, 52, 1, 100, 3, 102, 51, 53, 2, 104, 55, 4, 103, 6, 105, 54, 56, 5, 107, 58, 7,
        106, 9, 108, 57, 8, 11, 110, 59, 61, 10, 109, 60, 112, 63, 12, 111, 14, 113, 62, 64, 13,
        115, 66, 15, 114, 17, 116, 65, 67, 16, 118, 69, 18, 117, 20, 68, 19, 71, 119, 22, 121, 70,
        72, 21, 120, 123, 74, 23, 122, 25, 124, 73, 75, 24, 126, 77, 26, 125, 28, 127, 76, 129, 78,
        27, 80, 29, 128, 79, 82, 31, 130, 30, 33, 132, 81, 131, 134, 83, 32, 85, 34, 133, 36, 135,
        84, 137, 86, 35, 88, 37, 136, 39, 138, 87, 38, 41, 140, 89, 91, 40, 139, 90, 142, 93, 42,
        141, 44, 143, 92, 145, 94, 43, 96, 45, 144, 47, 146, 95, 148, 97, 46, 99, 48, 147, 149, 98,
        49}},
  };
  for (const Golden& c : cases) {
    std::vector<TextItem> items;
    for (int i = 0; i < c.count; ++i)
      items.push_back(word(std::to_string(i).c_str(), ((i * 37) % 101) / 101.0, (i % 50) * 0.011 + (i / 50) * 0.003));
    sortInReadingOrder(items);
    std::vector<int> order;
    for (const TextItem& item : items) order.push_back(std::stoi(item.text));
    EXPECT_EQ(order, c.order) << c.count;
  }
}

TEST(SortInReadingOrder, ManyRowsAboveTheInsertionSortSize) {
  // 12 rows of 10 words, collected bottom row first and right to left within a row.
  std::vector<TextItem> items;
  for (int row = 11; row >= 0; --row)
    for (int column = 9; column >= 0; --column)
      items.push_back(word((std::to_string(row) + ":" + std::to_string(column)).c_str(), column * 0.1,
                           row * 0.08 + (column % 2) * 0.01));
  sortInReadingOrder(items);
  for (int row = 0; row < 12; ++row)
    for (int column = 0; column < 10; ++column)
      EXPECT_EQ(items[row * 10 + column].text, std::to_string(row) + ":" + std::to_string(column));
}

TEST(SortInReadingOrder, ChainedRowsOfALongListAreDeterministic) {
  // A staircase: every neighbour is one row with the next, the ends are not.
  std::vector<TextItem> items;
  for (int i = 0; i < 150; ++i) items.push_back(word(std::to_string(i).c_str(), (i * 37 % 150) / 150.0, i * 0.015));
  std::vector<TextItem> first = items, second = items;
  sortInReadingOrder(first);
  sortInReadingOrder(second);
  EXPECT_EQ(textsOf(first), textsOf(second));
  std::vector<TextItem> sortedCopy = first;
  std::sort(sortedCopy.begin(), sortedCopy.end(), [](const TextItem& a, const TextItem& b) { return a.text < b.text; });
  std::vector<TextItem> original = items;
  std::sort(original.begin(), original.end(), [](const TextItem& a, const TextItem& b) { return a.text < b.text; });
  EXPECT_EQ(sortedCopy, original) << "a permutation";
}

}  // namespace
}  // namespace quistra
