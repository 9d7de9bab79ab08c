// The blocks of a page read by the helper alone and by workers forked from it: the same
// words in the same boxes, and no worker left behind.
#include "text_recognition/engines/helper/read/band_readers.h"

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "text_recognition/engines/helper/prepare/page_preparation.h"
#include "text_recognition/engines/helper/prepare/text_size.h"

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

// The words read from one piece of a prepared page: clipped to `box`, scaled, turned a
// quarter `quarters` times, laid on a white margin and read as one block.
std::vector<std::string> wordsReadTurned(TesseractPageReader& reader, PIX* page, const Block& box, double scale,
                                           int quarters, const PageLetters& letters) {
  BOX* clip = boxCreate(box.left, box.top, box.right - box.left, box.bottom - box.top);
  PixHandle clipped(pixClipRectangle(page, clip, nullptr));
  boxDestroy(&clip);
  if (!clipped) return {"(not clipped)"};
  PixHandle upright = scaledPage(clipped.get(), scale);
  PixHandle turned(upright ? pixRotateOrth(upright.get(), quarters) : nullptr);
  PixHandle laid(turned ? pixAddBorder(turned.get(), 20, 255) : nullptr);
  if (!laid) return {"(not turned)"};
  const int w = pixGetWidth(laid.get()), h = pixGetHeight(laid.get());
  const std::vector<Block> blocks{Block{20, 20, w - 20, h - 20, 1u << 20}};
  const std::optional<PageReading> reading =
      readBlocks(reader, laid.get(), sharedBlocks(blocks, 1), PageLayout::column, letters, {});
  if (!reading) return {"(not read)"};
  std::vector<std::string> read;
  for (const LineReading& line : reading->lines) {
    for (const WordReading& r : line.words) read.push_back(r.text);
  }
  return read;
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
// A box read on a block turned a quarter clockwise or anticlockwise, or a half turn,
// lies where its letters lie on the block as it is (40 x 20 pixels here).
TEST(BandReaders, ATurnedReadingsBoxesComeBackToTheBlock) {
  const PixelBox read{2, 5, 8, 9};
  const std::vector<std::pair<int, PixelBox>> cases = {
      {1, {5, 12, 9, 18}},   // the block turned clockwise is 20 x 40
      {3, {31, 2, 35, 8}},   // anticlockwise
      {2, {32, 11, 38, 15}}, // upside down, 40 x 20
  };
  for (const auto& [quarters, expected] : cases) {
    PageReading turned{quarters == 2 ? 40 : 20, quarters == 2 ? 20 : 40, {LineReading{90, {WordReading{"w", read, 90}}}}};
    const PageReading back = turnedBack(turned, quarters, 40, 20);
    EXPECT_EQ(back.width, 40);
    EXPECT_EQ(back.lines.at(0).words.at(0).box, expected) << quarters;
  }
}

// A page of text turned a quarter either way is read as the page: the turned block is
// read turned back, not as letters invented from its lines read sideways.
TEST(BandReaders, APageTurnedAQuarterIsReadAsThePage) {
  PixHandle decoded(pixRead(QUISTRA_ENGINE_FIXTURES "/sidebar.png"));
  ASSERT_TRUE(decoded);
  PixHandle upright = preparedPage(decoded.get());
  ASSERT_TRUE(upright);
  TesseractPageReader reader;
  const auto wordsRead = [&](PIX* page) {
    const std::vector<Block> blocks{Block{0, 0, pixGetWidth(page), pixGetHeight(page), 1u << 20}};
    const std::optional<PageReading> reading =
        readBlocks(reader, page, sharedBlocks(blocks, 1), PageLayout::column, PageLetters{9, false}, {});
    std::multiset<std::string> words;
    if (reading) {
      for (const LineReading& line : reading->lines) {
        for (const WordReading& w : line.words) words.insert(w.text);
      }
    }
    return words;
  };
  const std::multiset<std::string> expected = wordsRead(upright.get());
  ASSERT_GE(expected.size(), 10u);
  for (const int quarters : {1, 3}) {
    PixHandle turned(pixRotateOrth(upright.get(), quarters));
    ASSERT_TRUE(turned);
    const std::multiset<std::string> words = wordsRead(turned.get());
    std::vector<std::string> common;
    std::set_intersection(words.begin(), words.end(), expected.begin(), expected.end(), std::back_inserter(common));
    EXPECT_GE(common.size(), expected.size() * 8 / 10) << quarters;
    EXPECT_LE(words.size() - common.size(), expected.size() / 10) << quarters;  // invented words
  }
}

// One word set sideways (a sidebar's label turned, a chart's axis title) is read as the
// word: read upright, the engine makes it a guessed letter a line ("fal", "o", "5"),
// about as many letters as the word, so that only the surer reading tells them apart.
TEST(BandReaders, AWordTurnedAQuarterIsReadAsTheWord) {
  PixHandle decoded(pixRead(QUISTRA_ENGINE_FIXTURES "/sidebar.png"));
  ASSERT_TRUE(decoded);
  PixHandle page = preparedPage(decoded.get());
  ASSERT_TRUE(page);
  TesseractPageReader reader;
  // The words' boxes on the fixture (sidebar.lines), a few pixels around their letters.
  const std::vector<std::pair<std::string, Block>> words = {
      {"Settings", {41, 21, 100, 41, 0}}, {"Messages", {41, 61, 110, 80, 0}},
      {"Devices", {41, 181, 98, 198, 0}}, {"Reports", {41, 221, 96, 240, 0}},
      {"Northern", {209, 137, 271, 154, 0}},
  };
  for (const auto& [word, box] : words) {
    for (const int quarters : {1, 3}) {
      EXPECT_EQ(wordsReadTurned(reader, page.get(), box, 1.5, quarters, PageLetters{9, false}),
                std::vector<std::string>{word})
          << word << " turned " << quarters;
    }
  }
}

// The short pieces of a page turned a quarter, each a block of its own: a title's words
// in large bold letters, the small gray line under it (article_title.lines), at the
// scales a page is read at. Read upright, a column makes little or nothing of them and a
// block of lines makes signs and stray letters ("2) — —", "> 2", "a 3. 5 o a"), which
// must not outweigh the one short word read surely turned.
TEST(BandReaders, ATurnedPagesShortPiecesAreReadAsTheirWords) {
  PixHandle decoded(pixRead(QUISTRA_ENGINE_FIXTURES "/article_title.png"));
  ASSERT_TRUE(decoded);
  PixHandle page = preparedPage(decoded.get());
  ASSERT_TRUE(page);
  TesseractPageReader reader;
  struct Piece {
    std::vector<std::string> words;
    Block box;  // a few pixels around the words' ink
    double scale;
  };
  const std::vector<Piece> pieces = {
      {{"its"}, {620, 12, 664, 39, 0}, 1.0},
      {{"its"}, {620, 12, 664, 39, 0}, 1.25},
      {{"its"}, {620, 12, 664, 39, 0}, 1.75},
      {{"by"}, {569, 12, 613, 45, 0}, 1.0},
      {{"6", "min", "read"}, {339, 70, 402, 82, 0}, 1.5},
  };
  for (const Piece& piece : pieces) {
    const PageLetters letters{static_cast<int>(13 * piece.scale), false};  // the page's body text
    for (const int quarters : {1, 3}) {
      EXPECT_EQ(wordsReadTurned(reader, page.get(), piece.box, piece.scale, quarters, letters), piece.words)
          << piece.words.front() << " at " << piece.scale << " turned " << quarters;
    }
  }
}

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
