#include "text_recognition/engines/helper/prepare/page_marks.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace quistra::engines {
namespace {

// Darker is ink. A rule may be drawn faint (a light gray grid), so anything clearly
// off the white ground counts for rules; bars are told by their solid ink.
constexpr int kRuleInkLevel = 224;
constexpr int kBarInkLevel = 160;

// The share of the pixels of a box of `ink` that are set; 0 for a box outside it.
double inkShare(PIX* ink, int x, int y, int w, int h) {
  const int left = std::max(0, x), top = std::max(0, y);
  const int right = std::min(pixGetWidth(ink), x + w), bottom = std::min(pixGetHeight(ink), y + h);
  if (right <= left || bottom <= top) return 0;
  const l_int32 wpl = pixGetWpl(ink);
  const l_uint32* data = pixGetData(ink);
  long set = 0;
  for (int j = top; j < bottom; ++j) {
    const l_uint32* row = data + static_cast<std::ptrdiff_t>(j) * wpl;
    for (int i = left; i < right; ++i) set += GET_DATA_BIT(row, i);
  }
  return double(set) / (double(right - left) * double(bottom - top));
}

// The rules of `ink`, as a mask: stretches of runs at least `length` long along x (or
// y when `vertical`), at most kMostRuleThickness thick, with little ink in the two rows
// (columns) on either side. Text blurred into a smear (small text in a JPEG frame) has
// long runs too, but ink all around them.
PixHandle rules(PIX* ink, int length, bool vertical) {
  PixHandle runs(vertical ? pixOpenBrick(nullptr, ink, 1, length) : pixOpenBrick(nullptr, ink, length, 1));
  if (!runs) return nullptr;
  PixHandle mask(pixCreateTemplate(ink));
  if (!mask) return nullptr;
  BOXA* boxes = pixConnCompBB(runs.get(), 8);
  if (boxes == nullptr) return nullptr;
  constexpr int kSide = 2;
  constexpr double kMostSideInk = 0.3;
  for (int i = 0; i < boxaGetCount(boxes); ++i) {
    l_int32 x = 0, y = 0, w = 0, h = 0;
    if (boxaGetBoxGeometry(boxes, i, &x, &y, &w, &h) != 0) continue;
    const int thickness = vertical ? w : h;
    if (thickness > kMostRuleThickness) continue;
    const bool clear = vertical ? inkShare(ink, x - kSide, y, kSide, h) < kMostSideInk &&
                                      inkShare(ink, x + w, y, kSide, h) < kMostSideInk
                                : inkShare(ink, x, y - kSide, w, kSide) < kMostSideInk &&
                                      inkShare(ink, x, y + h, w, kSide) < kMostSideInk;
    if (clear) pixRasterop(mask.get(), x, y, w, h, PIX_SET, nullptr, 0, 0);
  }
  boxaDestroy(&boxes);
  pixAnd(mask.get(), mask.get(), runs.get());
  return mask;
}

// Whether the box of `ink` is a solid block: filled to kBarFill, and every row and
// column of it (but the anti-aliased outermost ones) filled to kBarLineFill. Words
// blurred into one blob (small bold text in a JPEG frame) fill their box almost as
// densely, but not the columns between their letters and words.
bool isSolidBlock(PIX* ink, int x, int y, int w, int h) {
  std::vector<int> rows(static_cast<std::size_t>(h), 0), columns(static_cast<std::size_t>(w), 0);
  const l_int32 wpl = pixGetWpl(ink);
  const l_uint32* data = pixGetData(ink);
  long total = 0;
  for (int j = 0; j < h; ++j) {
    const l_uint32* row = data + static_cast<std::ptrdiff_t>(y + j) * wpl;
    for (int i = 0; i < w; ++i) {
      if (!GET_DATA_BIT(row, x + i)) continue;
      ++rows[j];
      ++columns[i];
      ++total;
    }
  }
  if (total < kBarFill * double(w) * double(h)) return false;
  for (int j = h > 2 ? 1 : 0; j < (h > 2 ? h - 1 : h); ++j) {
    if (rows[j] < kBarLineFill * w) return false;
  }
  for (int i = w > 2 ? 1 : 0; i < (w > 2 ? w - 1 : w); ++i) {
    if (columns[i] < kBarLineFill * h) return false;
  }
  return true;
}

// Whether the mark `mark` (its own image, w x h) is an empty square box: each of its four
// edge bands inked across kBoxSideInk of its length, nothing inside them.
// The least share of its side's length that any of the four edge bands of `mark` (its
// own image, w x h, bands `band` pixels deep) is inked across.
double leastSideInk(PIX* mark, int w, int h, int band) {
  const l_int32 wpl = pixGetWpl(mark);
  const l_uint32* data = pixGetData(mark);
  const auto at = [&](int x, int y) { return GET_DATA_BIT(data + static_cast<std::ptrdiff_t>(y) * wpl, x) != 0; };
  int top = 0, bottom = 0, left = 0, right = 0;
  for (int x = 0; x < w; ++x) {
    bool t = false, b = false;
    for (int y = 0; y < std::min(band, h); ++y) {
      t = t || at(x, y);
      b = b || at(x, h - 1 - y);
    }
    top += t;
    bottom += b;
  }
  for (int y = 0; y < h; ++y) {
    bool l = false, r = false;
    for (int x = 0; x < std::min(band, w); ++x) {
      l = l || at(x, y);
      r = r || at(w - 1 - x, y);
    }
    left += l;
    right += r;
  }
  return std::min(double(std::min(top, bottom)) / w, double(std::min(left, right)) / h);
}

bool isEmptyBox(PIX* mark, int w, int h) {
  const int band = std::max(2, std::min(w, h) / 6);
  const l_int32 wpl = pixGetWpl(mark);
  const l_uint32* data = pixGetData(mark);
  const auto at = [&](int x, int y) { return GET_DATA_BIT(data + static_cast<std::ptrdiff_t>(y) * wpl, x) != 0; };
  if (leastSideInk(mark, w, h, band) < kBoxSideInk) return false;
  // Its corners inked: a round mark's are not.
  const auto cornerInked = [&](int cx, int cy) {
    for (int y = cy; y < cy + band; ++y) {
      for (int x = cx; x < cx + band; ++x) {
        if (at(x, y)) return true;
      }
    }
    return false;
  };
  if (!cornerInked(0, 0) || !cornerInked(w - band, 0) || !cornerInked(0, h - band) || !cornerInked(w - band, h - band)) {
    return false;
  }
  for (int y = band + 1; y < h - band - 1; ++y) {
    for (int x = band + 1; x < w - band - 1; ++x) {
      if (at(x, y)) return false;
    }
  }
  return true;
}

// Paints the outlines around letters and the empty checkboxes of `page` white, judged on
// `ink` (its faint ink).
void eraseOutlines(PIX* page, PIX* ink, int letterHeight, ErasedMarks& erased) {
  PIXA* marks = nullptr;
  BOXA* boxes = pixConnComp(ink, &marks, 8);
  if (boxes == nullptr || marks == nullptr) {
    boxaDestroy(&boxes);
    pixaDestroy(&marks);
    return;
  }
  const int count = boxaGetCount(boxes);
  std::vector<std::array<l_int32, 4>> geometry(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    auto& g = geometry[static_cast<std::size_t>(i)];
    boxaGetBoxGeometry(boxes, i, &g[0], &g[1], &g[2], &g[3]);
  }
  const double lh = letterHeight;
  PixHandle erasedMarks(pixCreateTemplate(ink));
  for (int i = 0; i < count && erasedMarks; ++i) {
    const auto [x, y, w, h] = geometry[static_cast<std::size_t>(i)];
    const bool outlineSized = w >= kOutlineLetters * lh && h >= kOutlineHeight * lh;
    const bool boxSized = std::abs(w - h) <= kBoxSquareness * std::max(w, h) && std::min(w, h) >= kLeastBoxLetters * lh &&
                          std::max(w, h) <= kMostBoxLetters * lh;
    if (!outlineSized && !boxSized) continue;
    PIX* mark = pixaGetPix(marks, i, L_CLONE);
    if (mark == nullptr) continue;
    l_int32 pixels = 0;
    pixCountPixels(mark, &pixels, nullptr);
    bool erase = false;
    if (outlineSized && pixels <= kMostOutlineThickness * 2.0 * (double(w) + double(h)) &&
        leastSideInk(mark, w, h, kOutlineBand) >= kOutlineSideInk) {
      // Letters inside it, apart from it.
      for (int j = 0; j < count && !erase; ++j) {
        const auto [jx, jy, jw, jh] = geometry[static_cast<std::size_t>(j)];
        erase = j != i && jh >= kEnclosedLetter * lh && jx > x && jy > y && jx + jw < x + w && jy + jh < y + h;
      }
      if (erase) {
        // Only its ring: a letter that touches it from inside (a p's descender on a
        // badge's lower edge) keeps all of itself but where it meets the ring.
        ++erased.outlines;
        PixHandle filled(pixFillClosedBorders(mark, 4));
        const int inset = 2 * kOutlineBand + 1;
        PixHandle inside(filled ? pixErodeBrick(nullptr, filled.get(), inset, inset) : nullptr);
        PixHandle ring(inside ? pixSubtract(nullptr, mark, inside.get()) : nullptr);
        if (ring) pixRasterop(erasedMarks.get(), x, y, w, h, PIX_SRC | PIX_DST, ring.get(), 0, 0);
      }
    }
    if (!erase && boxSized && isEmptyBox(mark, w, h)) {
      ++erased.checkboxes;
      pixRasterop(erasedMarks.get(), x, y, w, h, PIX_SRC | PIX_DST, mark, 0, 0);
    }
    pixDestroy(&mark);
  }
  boxaDestroy(&boxes);
  pixaDestroy(&marks);
  if (erased.outlines + erased.checkboxes == 0 || !erasedMarks) return;
  // The marks and a pixel around them (their anti-aliased edges), the ground's white.
  PixHandle grown(pixDilateBrick(nullptr, erasedMarks.get(), 3, 3));
  if (grown) pixSetMasked(page, grown.get(), 255);
}

}  // namespace

ErasedMarks eraseNonTextMarks(PIX* page, int letterHeight) {
  ErasedMarks erased;
  if (page == nullptr || pixGetDepth(page) != 8 || letterHeight <= 0) return erased;
  // Outlines and empty checkboxes first, whole: a rule taken out of an outline would
  // leave its sides standing beside the letters.
  {
    PixHandle marks(pixThresholdToBinary(page, kRuleInkLevel));
    if (marks) eraseOutlines(page, marks.get(), letterHeight, erased);
  }
  PixHandle faint(pixThresholdToBinary(page, kRuleInkLevel));
  if (!faint) return erased;

  // Rules, with a pixel around them (their anti-aliased edges).
  const int ruleLength = std::max(kLeastRuleLength, kRuleLetters * letterHeight);
  PixHandle across = rules(faint.get(), ruleLength, false);
  PixHandle down = rules(faint.get(), ruleLength, true);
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
    // Lying bars only: a standing one is too like a letter (an l, an I, a |).
    bool bar = false;
    if (w >= barLength && w >= kLeastBarLength && w >= kBarElongation * h && h >= kLeastBarThickness) {
      bar = isSolidBlock(ink.get(), x, y, w, h);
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
