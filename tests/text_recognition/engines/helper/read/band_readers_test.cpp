// The blocks of a page read by the helper alone and by workers forked from it: the same
// words in the same boxes, and no worker left behind.
#include "text_recognition/engines/helper/read/band_readers.h"

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "text_recognition/engines/helper/prepare/page_preparation.h"

namespace quistra::testing {
namespace {

using namespace quistra::engines;

using Word = std::tuple<std::string, int, int, int, int>;

std::vector<Word> wordsOf(const PageReading& page) {
  std::vector<Word> words;
  for (const LineReading& line : page.lines) {
    for (const WordReading& w : line.words) words.emplace_back(w.text, w.box.left, w.box.top, w.box.right, w.box.bottom);
  }
  std::sort(words.begin(), words.end());
  return words;
}

TEST(BandReaders, WorkersReadWhatTheHelperAloneReads) {
  PixHandle decoded(pixRead(QUISTRA_ENGINE_FIXTURES "/sidebar.png"));
  ASSERT_TRUE(decoded);
  PixHandle page = preparedPage(decoded.get());
  ASSERT_TRUE(page);
  const std::vector<Block> blocks = pageBlocks(page.get(), 9, 3);
  ASSERT_GE(blocks.size(), 3u);
  TesseractPageReader reader;
  const std::optional<PageReading> alone = readBlocks(reader, page.get(), sharedBlocks(blocks, 1), PageLayout::column, {}, {});
  const std::optional<PageReading> shared = readBlocks(reader, page.get(), sharedBlocks(blocks, 3), PageLayout::column, {}, {});
  ASSERT_TRUE(alone && shared);
  EXPECT_GT(wordsOf(*alone).size(), 20u);
  EXPECT_EQ(wordsOf(*shared), wordsOf(*alone));
  EXPECT_EQ(shared->width, pixGetWidth(page.get()));
  // Every worker was reaped.
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  // No blocks, no lines.
  const std::optional<PageReading> none = readBlocks(reader, page.get(), {}, PageLayout::column, {}, {});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->lines.empty());
}

// The engine started on a thread of its own while the page is prepared reads what one
// started on its first reading reads, workers forked from it included; one started so
// and never used is put away.
TEST(BandReaders, AnEngineStartedAsideReadsTheSame) {
  PixHandle decoded(pixRead(QUISTRA_ENGINE_FIXTURES "/sidebar.png"));
  ASSERT_TRUE(decoded);
  TesseractPageReader aside;
  aside.startAside();
  PixHandle page = preparedPage(decoded.get());
  ASSERT_TRUE(page);
  const std::vector<Block> blocks = pageBlocks(page.get(), 9, 3);
  const std::optional<PageReading> shared = readBlocks(aside, page.get(), sharedBlocks(blocks, 3), PageLayout::column, {}, {});
  TesseractPageReader onFirstUse;
  const std::optional<PageReading> alone = readBlocks(onFirstUse, page.get(), sharedBlocks(blocks, 1), PageLayout::column, {}, {});
  ASSERT_TRUE(shared && alone);
  EXPECT_GT(wordsOf(*shared).size(), 20u);
  EXPECT_EQ(wordsOf(*shared), wordsOf(*alone));
  TesseractPageReader unused;
  unused.startAside();
}

// Rows of ink with a gap of about a line's height inside most of them: a table;
// lines of words a space apart: prose; two rows are too few to tell.
TEST(BandReaders, ATableHasWideGapsInsideMostOfItsLines) {
  const auto page = [](int lines, int gapped, int gap) {
    PixHandle pix(pixCreate(400, 40 * lines + 20, 8));
    pixSetAll(pix.get());
    for (int i = 0; i < lines; ++i) {
      for (int word = 0; word < 5; ++word) {
        const int x = 10 + word * 50 + (i < gapped && word >= 2 ? gap : 0);
        BOX* box = boxCreate(x, 10 + 40 * i, 44, 12);  // words 44 wide, 6 apart
        pixSetInRectArbitrary(pix.get(), box, 30);
        boxDestroy(&box);
      }
    }
    return pix;
  };
  EXPECT_FALSE(looksLikeTable(page(6, 0, 0).get()));   // prose
  EXPECT_TRUE(looksLikeTable(page(6, 6, 40).get()));   // two columns, 46 apart in 12-pixel rows
  EXPECT_TRUE(looksLikeTable(page(6, 6, 6).get()));    // row numbers a line's height before the names
  EXPECT_TRUE(looksLikeTable(page(6, 4, 40).get()));   // most lines
  EXPECT_FALSE(looksLikeTable(page(6, 3, 40).get()));  // half of them
  EXPECT_FALSE(looksLikeTable(page(2, 2, 40).get()));  // too few lines
}

}  // namespace
}  // namespace quistra::testing
