#include "text_recognition/engines/page_marks.h"

#include <algorithm>

namespace quistra::engines {
namespace {

// Darker is ink. A rule may be drawn faint (a light gray grid), so anything clearly
// off the white ground counts for rules; bars are told by their solid ink.
constexpr int kRuleInkLevel = 224;
constexpr int kBarInkLevel = 160;

// The thin long runs of `ink`: pixels of a run at least `length` long along x (or y
// when `vertical`) in a stretch at most kMostRuleThickness thick across it.
PixHandle thinRuns(PIX* ink, int length, bool vertical) {
  PixHandle runs(vertical ? pixOpenBrick(nullptr, ink, 1, length) : pixOpenBrick(nullptr, ink, length, 1));
  if (!runs) return nullptr;
  const int thick = kMostRuleThickness + 1;
  PixHandle thickRuns(vertical ? pixOpenBrick(nullptr, runs.get(), thick, 1) : pixOpenBrick(nullptr, runs.get(), 1, thick));
  if (!thickRuns) return nullptr;
  pixSubtract(runs.get(), runs.get(), thickRuns.get());
  return runs;
}

}  // namespace

ErasedMarks eraseNonTextMarks(PIX* page, int letterHeight) {
  ErasedMarks erased;
  if (page == nullptr || pixGetDepth(page) != 8 || letterHeight <= 0) return erased;
  PixHandle faint(pixThresholdToBinary(page, kRuleInkLevel));
  if (!faint) return erased;

  // Rules, with a pixel around them (their anti-aliased edges).
  const int ruleLength = std::max(kLeastRuleLength, kRuleLetters * letterHeight);
  PixHandle across = thinRuns(faint.get(), ruleLength, false);
  PixHandle down = thinRuns(faint.get(), ruleLength, true);
  if (across && down) {
    pixOr(across.get(), across.get(), down.get());
    PixHandle grown(pixDilateBrick(nullptr, across.get(), 3, 3));
    if (grown) {
      l_int32 count = 0;
      pixCountPixels(grown.get(), &count, nullptr);
      erased.rulePixels = count;
      if (count > 0) pixSetMasked(page, grown.get(), 255);
    }
  }

  // Bars: solid, elongated, long beside the letters.
  PixHandle ink(pixThresholdToBinary(page, kBarInkLevel));
  if (!ink) return erased;
  BOXA* boxes = pixConnCompBB(ink.get(), 8);
  if (boxes == nullptr) return erased;
  const double barLength = kBarLetters * letterHeight;
  for (int i = 0; i < boxaGetCount(boxes); ++i) {
    BOX* box = boxaGetBox(boxes, i, L_CLONE);
    if (box == nullptr) continue;
    l_int32 x = 0, y = 0, w = 0, h = 0;
    boxGetGeometry(box, &x, &y, &w, &h);
    const int longSide = std::max(w, h), shortSide = std::min(w, h);
    bool bar = false;
    if (longSide >= barLength && longSide >= kBarElongation * shortSide) {
      PixHandle inside(pixClipRectangle(ink.get(), box, nullptr));
      l_int32 count = 0;
      if (inside && pixCountPixels(inside.get(), &count, nullptr) == 0) {
        bar = count >= kBarFill * double(w) * double(h);
      }
    }
    if (bar) {
      BOX* grown = boxCreate(x - 1, y - 1, w + 2, h + 2);
      if (grown) pixSetInRectArbitrary(page, grown, 255);
      boxDestroy(&grown);
      ++erased.bars;
    }
    boxDestroy(&box);
  }
  boxaDestroy(&boxes);
  return erased;
}

}  // namespace quistra::engines
