#include "text_recognition/reading_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quistra::testing {
namespace {

TextItem word(const char* text, double x, double y) { return {text, 1, {x, y, 0.05, 0.05}}; }

TextItem at(double x, double y) { return {"w", 1, {x, y, 0.1, 0.1}}; }

struct OrderCase {
  TextItem a, b;
  bool aFirst, bFirst;
};

TEST(PrecedesInReadingOrder, RowsFromTheTopThenLeftToRight) {
  const OrderCase cases[] = {
      {at(0.5, 0.4), at(0.1, 0.415), false, true},   // one row: the smaller x first
      {at(0.5, 0.4), at(0.1, 0.425), true, false},   // two rows: the upper first
      {at(0.5, 0.0), at(0.1, 0.02), false, true},    // exactly the tolerance: one row
      {at(0.1, 0.0), at(0.5, 0.020000000000000004), true, false},  // just beyond
      {at(0.5, 0.1), at(0.1, 0.12), false, true},    // 0.12 - 0.1 is 0.01999999999999999
      {at(0.2, 0.3), at(0.2, 0.3), false, false},    // equal positions: neither
      {at(0.2, 0.3), at(0.2, 0.31), false, false},
  };
  for (const OrderCase& c : cases) {
    EXPECT_EQ(precedesInReadingOrder(c.a, c.b), c.aFirst) << c.a.box.x << "," << c.a.box.y;
    EXPECT_EQ(precedesInReadingOrder(c.b, c.a), c.bFirst) << c.b.box.x << "," << c.b.box.y;
  }
}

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
}  // namespace quistra::testing
