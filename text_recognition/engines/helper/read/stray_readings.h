// What the engine reads where no word is drawn: a screen's icons, the edge of a grid
// line, a descender cut from the row above, a speck of a JPEG frame. Told apart from
// words by what was read, how sure the engine was, and the box against the page's
// letter height; a word of text of the page's size passes every test.
//
// - A sign or two (no letter, no digit) opening a line, boxed as a square at least as
//   tall as the page's letters, rated below kIconSquareConfidence: a file list's or a
//   channel list's icon ("*", "+", "°"). A "*" or a "+" of text is as square but read
//   surely; a "#" (a comment) is kept however it is rated.
// - One or two letters (no digit) alone on their line, boxed as a square at least
//   kLoneIconHeight letters tall: a sidebar's icon or an avatar read as "A", "a", "Oo".
// - On tiny text (a screen-share frame's, read at twice its size), a reading of at most
//   three characters, at most two of them letters or digits, rated below
//   kLeastTinyFragmentConfidence: the engine's guesses at a JPEG speck or a
//   smeared time ("1)", "8B", "55").
// - Letters or digits boxed under kSpeckHeight of the letter height, rated below
//   kUnsureConfidence: the feet of the row above ("uu", "uve").
// - Flat signs only ("-", "—", "~", "=", "_") boxed taller than wide and than
//   kTallSignHeight letters, rated below kUnsureConfidence: a grid line's edge.
// - A sign text hardly holds ("¢", "¥", "©", "®", "™", "§", "¤", "°") in a reading rated
//   below kUnsureConfidence: a misreading ("2.1.2-5¢1", "§28.0.0-0").
// - Signs only (no letter, no digit), but flat signs, rated below kUnsureConfidence, or
//   below kUnsureSignsConfidence but a "#": the engine's guesses at letters too faint or
//   too blurred to read ("|)", "))", ">" for a pale "10:17" beside a name; in a blurred
//   frame "|)" and "|" are rated up to the 50s); a sign of text ("=", "->", "+") is most
//   often read surely, a code comment's "#" in a frame as low as the 50s, and a dash or
//   an underscore as often unsurely as not.
// - On tiny text, a word rated below kUnsureConfidence on a line rated below it too (the
//   mean rating of the line's words once its icons and the readings above are out): the
//   engine's guess at letters a JPEG frame smeared ("pecaages", "3.2.2+atsg-20",
//   "Wmaevet"). Measured on the frames of the benchmark's set, three of every four such
//   words are misread; on a line read surely, an unsure word is as often right as wrong
//   ("-rwxr-xr-x", "glibc"), and stays.
#pragma once

#include <string>

#include "text_recognition/engines/protocol/page_text.h"

namespace quistra::engines {

// The page's letters as read: their median height in the pixels of the page the engine
// read (after scaling), and whether they were tiny before it. A height of 0 (unknown)
// keeps every reading.
struct PageLetters {
  int height = 0;
  bool tiny = false;
};

inline constexpr double kIconSquareTolerance = 0.2;
inline constexpr double kIconLeastHeight = 1.0;
inline constexpr float kIconSquareConfidence = 80.0f;
inline constexpr double kLoneIconHeight = 1.8;
inline constexpr float kLeastTinyFragmentConfidence = 20.0f;
inline constexpr float kUnsureConfidence = 50.0f;
inline constexpr float kUnsureSignsConfidence = 60.0f;
inline constexpr double kSpeckHeight = 0.6;
inline constexpr double kTallSignHeight = 1.6;

// Whether the word, the `index`-th of the `lineWords` of its line, is one of the
// readings above.
bool isStrayReading(const WordReading& word, std::size_t index, std::size_t lineWords, const PageLetters& letters);

// The mean rating of the words; 0 for none.
float wordsRating(const std::vector<WordReading>& words);

// Whether the word, on a line rated `lineConfidence`, is a tiny text's unsure word on an
// unsure line (above).
bool isUnsureTinyReading(const WordReading& word, float lineConfidence, const PageLetters& letters);

// The reading without them, and on tiny text with its full stops (below); a line left
// without words is dropped.
PageReading withoutStrayReadings(PageReading reading, const PageLetters& letters);

// Tiny text read at twice its size still loses the foot of its full stops: the engine
// reads "self.posix" and "shlex.py" as "self,posix" and "shlex,py". On tiny text, a
// word's one comma between two lower-case letters is a full stop; a comma before a space,
// a list without spaces ("pid,user,rss") and every comma of larger text stay.
std::string withPeriodBetweenLetters(std::string word);

}  // namespace quistra::engines
