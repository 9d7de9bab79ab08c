// The blocks of a page (page_blocks.h) read side by side: the engine starts once in the
// helper, which then forks a worker for each share of blocks but the first, reads the
// first itself, and gathers the workers' readings. A worker shares the engine's model with
// the helper (copy on write), is killed with it (PR_SET_PDEATHSIG), holds none of the
// helper's pipes to Quistra, gets an equal share of the processor time the helper has
// left (the helper keeps one for each share it reads itself), and sends its reading back
// on a pipe of its own, in the page message's form.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "text_recognition/engines/helper/read/page_blocks.h"
#include "text_recognition/engines/protocol/page_text.h"
#include "text_recognition/engines/helper/common/pix_handle.h"
#include "text_recognition/engines/helper/read/stray_readings.h"
#include "text_recognition/engines/helper/read/tesseract_page_reader.h"

namespace quistra::engines {

// A table: most of the lines of an image of a block (rows of ink between rows without,
// at least kLeastTableLines of them) hold a gap wider than kTableGap of their height,
// where prose holds only the spaces between its words. The engine's column reading drops
// whole columns of a table (row numbers, numbers beside names): a table is read as a
// block of lines. A spreadsheet's row numbers stand about one line height from the names
// beside them; a space between words is a third of one.
inline constexpr double kTableGap = 0.9;
inline constexpr double kTableLines = 0.6;
inline constexpr std::size_t kLeastTableLines = 3;
bool looksLikeTable(PIX* image);

// How surely a reading was read: its words' ratings, each weighed by its length (0 to
// 100; 0 for no words).
double sureness(const PageReading& reading);
// The letters a reading holds, each weighed by its word's rating (out of 100).
double sureLetters(const PageReading& reading);
// The same, of its words holding a letter or a digit: a reading of signs only ("—",
// "<", "=") or of blanks holds no word, however surely the engine read it.
double sureWordLetters(const PageReading& reading);

// A block's reading made on the block turned `quarters` quarter turns clockwise (1 or 3),
// its boxes brought back to the block as it lies, `width` by `height` pixels.
PageReading turnedBack(PageReading reading, int quarters, int width, int height);

// Text set sideways (a page turned, a chart's axis label): a block read below
// kTurnSureness, or into fewer sure letters than its ink over kTurnInkPerLetter squared
// letter heights, is read turned a quarter each way; a turned reading is kept when it
// wins (turnedReadingWins), the one of more sure letters of the two ways, and once one
// reads at kTurnSureness with kManyTurnedLetters the other way is not tried. A column
// read into nothing is read turned before it is read again as a block (the costlier
// reading of sideways text); each share of blocks reads first the way that last won.
inline constexpr double kTurnSureness = 70;
inline constexpr double kTurnMargin = 1.5;
inline constexpr double kTurnInkPerLetter = 4;
// Whether a turned reading replaces the one kept so far (its page the block as it lies):
// it holds kTurnMargin times its sure word letters; or, on a block kStandingBlock times as
// tall as wide, it reads surely where the kept one does not and holds as many (a word
// set sideways read upright is one guessed letter a line, about as many letters).
inline constexpr double kStandingBlock = 2;
// No; by kTurnMargin times the sure letters; by sureness on a standing block.
enum class TurnedWin { no, byLetters, bySureness };
// A turned reading of this many sure letters read surely is not read the other way too.
inline constexpr double kManyTurnedLetters = 20;
TurnedWin turnedReadingWins(const PageReading& kept, const PageReading& turned);
// A block of at least kLeastUnsureWords words read below kUnsureBlock whichever way it
// is turned (but on a frame's tiny text, which is most often read unsurely) keeps no
// word rated below kUnsureTurnedWord: text read sideways comes out as many short
// guesses; an icon beside its one word ("Starred" after a star) is not that.
inline constexpr std::size_t kLeastUnsureWords = 3;
inline constexpr double kUnsureBlock = 60;
inline constexpr double kUnsureTurnedWord = 50;

// What the engine reads on the page, block by block (each alone, in `layout`; a table
// and a column whose words hold under 60 % of its ink as a block of lines; a block read
// unsurely turned a quarter each way as above), the
// boxes in the page's pixels and the lines share by share; nullopt when the engine fails
// on any block (or a worker ends without its reading). No shares: no lines. Each block's
// stray readings (stray_readings.h) are left out for the page's `letters`.
// `closedInWorkers`: descriptors a worker closes first thing.
std::optional<PageReading> readBlocks(TesseractPageReader& reader, PIX* page,
                                      const std::vector<std::vector<Block>>& shares, PageLayout layout,
                                      const PageLetters& letters, std::span<const int> closedInWorkers);

}  // namespace quistra::engines
