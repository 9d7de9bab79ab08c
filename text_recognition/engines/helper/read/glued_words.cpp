#include "text_recognition/engines/helper/read/glued_words.h"

#include <algorithm>
#include <limits>

namespace quistra::engines {
namespace {

// Signs that stand close to their neighbours within a word (a version's dots, a path's
// slashes, brackets, quotes, an identifier's underscores), while their ink is narrow: a
// monospace font sets them in a cell as wide as a letter's, with wide blanks on each side.
bool standsInWords(const std::string& letter) {
  static const std::vector<std::string> signs = {".", "(", ")", "[", "]", "{", "}", "'", "\"", "=", "/", "-",
                                                 "_", "<", ">", "`", "‘", "’", "“", "”", "+", "~", "@", "#",
                                                 "\\", "*", "&", "—", "–"};
  return std::find(signs.begin(), signs.end(), letter) != signs.end();
}

bool spells(const WordReading& word, const std::vector<ReadLetter>& letters) {
  std::string text;
  for (const ReadLetter& letter : letters) text += letter.text;
  return text == word.text;
}

struct Run {
  int left = 0;   // first blank column
  int width = 0;
};

// The runs of columns without ink inside the box, between its first and last inked column.
std::vector<Run> blankRuns(PIX* page, const PixelBox& box) {
  std::vector<Run> runs;
  const int width = pixGetWidth(page), height = pixGetHeight(page);
  const int left = std::max(0, box.left), right = std::min(width, box.right);
  const int top = std::max(0, box.top), bottom = std::min(height, box.bottom);
  if (left >= right || top >= bottom) return runs;
  const l_uint32* data = pixGetData(page);
  const int wpl = pixGetWpl(page);
  // Ink: darker than halfway from the box's lightest level to its darkest (a blurred
  // frame's letters are a light gray).
  int darkest = 255, lightest = 0;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      const int level = static_cast<int>(GET_DATA_BYTE(data + y * wpl, x));
      darkest = std::min(darkest, level);
      lightest = std::max(lightest, level);
    }
  }
  if (lightest - darkest < kGluedLeastContrast) return runs;
  const int inkLevel = (darkest + lightest) / 2;
  bool seenInk = false;
  Run open;
  for (int x = left; x < right; ++x) {
    bool ink = false;
    for (int y = top; y < bottom && !ink; ++y) ink = static_cast<int>(GET_DATA_BYTE(data + y * wpl, x)) < inkLevel;
    if (ink) {
      if (seenInk && open.width > 0) runs.push_back(open);
      seenInk = true;
      open = Run{x + 1, 0};
    } else if (seenInk) {
      ++open.width;
    }
  }
  return runs;
}

// The lower median of the runs' widths: a word's usual gap between letters.
int usualGap(const std::vector<Run>& runs) {
  std::vector<int> widths;
  for (const Run& run : runs) widths.push_back(run.width);
  std::sort(widths.begin(), widths.end());
  return widths.empty() ? 0 : widths[(widths.size() - 1) / 2];
}

}  // namespace

bool mayBeGlued(PIX* page, const PixelBox& box) {
  if (page == nullptr || pixGetDepth(page) != 8) return false;
  const std::vector<Run> runs = blankRuns(page, box);
  const int usual = usualGap(runs);
  const double least = kGluedGapOfHeight * (box.bottom - box.top);
  return std::any_of(runs.begin(), runs.end(), [&](const Run& run) {
    return run.width >= 1 && run.width >= least && run.width >= kGluedGapOfLetters * usual;
  });
}

std::vector<WordReading> withGluedWordsCut(PIX* page, std::vector<WordReading> words,
                                           const std::vector<std::vector<ReadLetter>>& letters) {
  if (page == nullptr || pixGetDepth(page) != 8 || letters.size() != words.size()) return words;
  // The narrowest space the engine kept between two of the line's words.
  int narrowestSpace = std::numeric_limits<int>::max();
  for (std::size_t i = 1; i < words.size(); ++i) {
    const int gap = words[i].box.left - words[i - 1].box.right;
    if (gap > 0) narrowestSpace = std::min(narrowestSpace, gap);
  }
  std::vector<WordReading> out;
  out.reserve(words.size());
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::vector<ReadLetter>& own = letters[i];
    if (own.size() < 2 || !spells(words[i], own)) {
      out.push_back(std::move(words[i]));
      continue;
    }
    const std::vector<Run> runs = blankRuns(page, words[i].box);
    const double height = words[i].box.bottom - words[i].box.top;
    double least = kGluedGapOfHeight * height;
    if (narrowestSpace != std::numeric_limits<int>::max()) least = std::max(least, kGluedGapOfSpace * narrowestSpace);
    // The widest gap between letters that is not as wide as a space, and the word's
    // usual gap (the lower median: a monospace word whose gaps are all wide is not cut).
    int widestBetweenLetters = 0;
    for (const Run& run : runs) {
      if (run.width < least) widestBetweenLetters = std::max(widestBetweenLetters, run.width);
    }
    const int usual = usualGap(runs);
    // Where the word is cut: after the letters whose middles lie left of a wide run's.
    std::vector<const Run*> cutAfter(own.size(), nullptr);
    for (const Run& run : runs) {
      const bool wide = run.width >= least && run.width >= kGluedGapOfLetters * widestBetweenLetters &&
                        run.width >= kGluedGapOfLetters * usual;
      std::size_t before = 0;
      while (before < own.size() && own[before].box.left + own[before].box.right < 2 * run.left + run.width) ++before;
      // The letters on each side end in the blank run: where one of them spans it (an
      // icon read with the word's first letter), the run is not between these two.
      if (wide && before > 0 && before < own.size() && !standsInWords(own[before - 1].text) &&
          !standsInWords(own[before].text) && own[before - 1].box.right <= run.left + run.width &&
          own[before].box.left >= run.left) {
        cutAfter[before - 1] = &run;
      }
    }
    // Each piece boxed as its word, from the blank run before it to the one after it.
    WordReading piece{std::string(), words[i].box, words[i].confidence};
    for (std::size_t k = 0; k < own.size(); ++k) {
      piece.text += own[k].text;
      if (cutAfter[k] != nullptr) {
        piece.box.right = cutAfter[k]->left;
        const int next = cutAfter[k]->left + cutAfter[k]->width;
        out.push_back(std::move(piece));
        piece = WordReading{std::string(), words[i].box, words[i].confidence};
        piece.box.left = next;
      }
    }
    out.push_back(std::move(piece));
  }
  return out;
}

}  // namespace quistra::engines
