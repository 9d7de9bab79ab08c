// How a prepared page is cut up for its readers: the blocks and their shares. Small drawn
// pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

#include "tests/text_recognition/engines/helper/drawn_pages.h"
#include "text_recognition/engines/helper/read/page_blocks.h"

namespace quistra::testing {
namespace {

using namespace quistra::engines;

// Every ink pixel of a page in exactly one block.
void expectBlocksHoldAllInk(PIX* page, const std::vector<Block>& blocks) {
  for (int y = 0; y < pixGetHeight(page); ++y) {
    for (int x = 0; x < pixGetWidth(page); ++x) {
      if (levelAt(page, x, y) >= 200) continue;
      const auto holding = std::count_if(blocks.begin(), blocks.end(), [&](const Block& b) {
        return x >= b.left && x < b.right && y >= b.top && y < b.bottom;
      });
      ASSERT_EQ(holding, 1) << "ink at " << x << "," << y;
    }
  }
}

// A sidebar list beside the content: never one block across both, so that the engine
// never reads a sidebar item and a content line as one line.
TEST(PageBlocks, ASidebarAndItsContentAreBlocksApart) {
  PixHandle page = grayPage(600, 300, 255);
  for (int i = 0; i < 6; ++i) letters(page.get(), 20, 30 + 40 * i, 7, 40);        // the sidebar's items
  for (int i = 0; i < 12; ++i) letters(page.get(), 200, 25 + 20 * i, 40, 40);     // the content's lines
  const std::vector<Block> blocks = pageBlocks(page.get(), 9, 1);
  ASSERT_GE(blocks.size(), 2u);
  for (const Block& b : blocks) EXPECT_TRUE(b.right <= 100 || b.left >= 200) << b.left << ".." << b.right;
  expectBlocksHoldAllInk(page.get(), blocks);

  // For four readers the content, most of the ink, is cut between its lines.
  const std::vector<Block> forFour = pageBlocks(page.get(), 9, 4);
  EXPECT_GT(forFour.size(), blocks.size());
  expectBlocksHoldAllInk(page.get(), forFour);
  const std::vector<std::vector<Block>> shares = sharedBlocks(forFour, 4);
  ASSERT_EQ(shares.size(), 4u);
  std::vector<std::uint64_t> ink;
  for (const auto& share : shares) {
    ink.push_back(std::accumulate(share.begin(), share.end(), std::uint64_t{0},
                                  [](std::uint64_t sum, const Block& b) { return sum + b.ink; }));
  }
  EXPECT_LE(*std::max_element(ink.begin(), ink.end()), 2 * *std::min_element(ink.begin(), ink.end()));
}

TEST(PageBlocks, ABlankPageHasNoBlocksAndShares) {
  PixHandle blank = grayPage(100, 100, 255);
  EXPECT_TRUE(pageBlocks(blank.get(), 9, 4).empty());
  EXPECT_TRUE(sharedBlocks({}, 4).empty());
  // Never more shares than blocks.
  EXPECT_EQ(sharedBlocks({Block{0, 0, 10, 10, 5}}, 4).size(), 1u);
}

TEST(PageBlocks, ReadersForThePageSize) {
  EXPECT_EQ(readersFor(640, 260, 15), 1);     // a small screenshot: the helper alone
  EXPECT_EQ(readersFor(800, 600, 15), 1);
  EXPECT_EQ(readersFor(1280, 720, 15), 2);
  EXPECT_EQ(readersFor(2049, 1152, 15), 4);   // a 1366 x 768 dialog at 1.5
  EXPECT_EQ(readersFor(2880, 1620, 15), 4);   // 1920 x 1080 at 1.5
  EXPECT_EQ(readersFor(2880, 1620, 2), 2);    // never more than the processors
  EXPECT_EQ(readersFor(10000, 10000, 15), kMostReaders);
  EXPECT_EQ(readersFor(0, 0, 15), 1);
}

}  // namespace
}  // namespace quistra::testing
