#include "text_recognition/reading_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace quistra::testing {
namespace {

TextItem word(const char* text, double x, double y) { return {text, 1, {x, y, 0.05, 0.05}}; }

TextItem at(double x, double y) { return {"w", 1, {x, y, 0.1, 0.1}}; }

// An item `height` tall (of the image's height) at (x, y).
TextItem tall(double x, double y, double height) { return {"w", 1, {x, y, 0.1, height}}; }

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
      // Tops within the tolerance but the upper item ends before the lower begins: two
      // rows, the upper first whatever x. 16-pixel lines at a 20-pixel pitch at 1080p.
      {tall(0.5, 100 / 1080.0, 16 / 1080.0), tall(0.1, 120 / 1080.0, 16 / 1080.0), true, false},
      {tall(0.5, 0.4, 0.01), tall(0.1, 0.415, 0.01), true, false},
      // Touching only (0.375 + 1/64 is exactly 0.390625), and sharing a little height.
      {tall(0.5, 0.375, 0.015625), tall(0.1, 0.390625, 0.01), true, false},
      {tall(0.5, 0.375, 0.0175), tall(0.1, 0.390625, 0.01), false, true},
      {tall(0.5, 0.415, 0.01), tall(0.1, 0.4, 0.03), false, true},   // the lower inside the upper
      // Items of one line: the same top and bottom, whatever their height, even none.
      {tall(0.5, 0.4, 0.0), tall(0.1, 0.4, 0.0), false, true},
      {tall(0.5, 0.4, 0.005), tall(0.1, 0.4, 0.005), false, true},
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

// Lines of 16-pixel UI text at a 20-pixel pitch on a 1080-pixel screen: neighbouring
// lines' tops are 0.0185 apart, inside the tolerance, but their text does not overlap.
// Each line comes out whole, in order, however the lines were collected.
TEST(SortInReadingOrder, DenseLinesOfAScreenDoNotInterleave) {
  const std::vector<std::vector<std::string>> lines = {
      {"Alpha", "two", "three", "four"}, {"One", "bravo", "charlie", "delta"},
      {"echo", "foxtrot", "golf", "hotel"}, {"india", "juliet", "kilo", "lima"}};
  const double xs[] = {0.02, 0.4, 0.1, 0.3};  // each line's words left to right, unevenly
  std::vector<std::string> expected;
  std::vector<TextItem> items;
  for (std::size_t line = 0; line < lines.size(); ++line) {
    std::vector<std::pair<double, std::string>> words;
    for (std::size_t w = 0; w < lines[line].size(); ++w) {
      const double x = xs[(line + w) % 4] + 0.5 * static_cast<double>(w);
      words.push_back({x, lines[line][w]});
    }
    std::sort(words.begin(), words.end());
    for (const auto& [x, text] : words) {
      expected.push_back(text);
      items.push_back({text, 1, {x, (300 + 20.0 * static_cast<double>(line)) / 1080.0, 0.05, 16 / 1080.0}});
    }
  }
  for (const bool reversed : {false, true}) {
    std::vector<TextItem> collected = items;
    if (reversed) std::reverse(collected.begin(), collected.end());
    sortInReadingOrder(collected);
    EXPECT_EQ(textsOf(collected), expected) << (reversed ? "collected bottom line first" : "in line order");
  }
  // Above the insertion-sort size too: 30 lines of 4 words, collected bottom line first.
  std::vector<TextItem> many;
  for (int line = 29; line >= 0; --line)
    for (int w = 3; w >= 0; --w)
      many.push_back({std::to_string(line) + ":" + std::to_string(w), 1,
                      {0.1 + 0.2 * w + 0.01 * (line % 3), (40 + 20.0 * line) / 1080.0, 0.15, 16 / 1080.0}});
  sortInReadingOrder(many);
  for (int line = 0; line < 30; ++line)
    for (int w = 0; w < 4; ++w)
      EXPECT_EQ(many[line * 4 + w].text, std::to_string(line) + ":" + std::to_string(w));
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
