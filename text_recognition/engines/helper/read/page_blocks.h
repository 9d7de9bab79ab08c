// A page cut into blocks of text, and the blocks shared among readers that work side by
// side. The engine, told to read a block as one column of lines, reads a screen's
// tables, terminal output and lists more fully than with its own page layout, which
// drops table columns and lines it takes for pictures; but given a whole screen as one
// column it merges the rows of a sidebar with those of the content beside it (and reads
// one's descenders as the other's letters). So the page is cut first, at gaps without ink
// (an XY cut): into columns at gaps of kColumnGapLetters letter heights that run the
// whole height of the part being cut, into sections at gaps of kSectionGapLetters letter
// heights that run its whole width, in turn, down to parts that no gap crosses.
#pragma once

#include <cstdint>
#include <vector>

#include "text_recognition/engines/helper/common/pix_handle.h"

namespace quistra::engines {

inline constexpr double kColumnGapLetters = 2.5;
inline constexpr double kSectionGapLetters = 1.5;
inline constexpr int kLeastColumnGap = 16;   // pixels
inline constexpr int kLeastSectionGap = 8;
// At most this many cuts deep, and this many blocks: past it, parts stay whole.
inline constexpr int kMostCutDepth = 6;
inline constexpr std::size_t kMostBlocks = 96;

// One reader for each this many pixels of the page to read, at most kMostReaders and
// never more than the processors the helper may run on: a small screenshot is read by
// one, in the helper itself. A small page of few words (a dialog) is read as fast as the
// engine's command line only shared out: its fixed costs (preparing it, the model loading
// aside) leave little time for reading.
inline constexpr double kPixelsPerReader = 0.6e6;
inline constexpr int kMostReaders = 4;

// A rectangle of the page, [left, right) x [top, bottom), and its ink.
struct Block {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  std::uint64_t ink = 0;
  friend bool operator==(const Block&, const Block&) = default;
};

// How many readers a page of this size is worth, given the processors available.
int readersFor(int width, int height, int processors);

// The processors this process may run on (its affinity), at least 1.
int availableProcessors();

// The blocks of a page (8 bits, dark marks on a light ground; letters about
// `letterHeight` pixels tall), top to bottom and left to right as cut; each holds ink,
// and together they hold all of it. A block with more than a share of the ink for one
// of `readers` readers is cut at gaps between its rows into pieces of about a share.
// None for a page without ink; the whole page when the letter height is unknown (0).
std::vector<Block> pageBlocks(PIX* page, int letterHeight, int readers);

// The blocks shared among at most `readers` readers, each share about the same ink
// (the engine's work goes with the ink it reads); no share is empty.
std::vector<std::vector<Block>> sharedBlocks(const std::vector<Block>& blocks, int readers);

}  // namespace quistra::engines
