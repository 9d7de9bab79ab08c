#include "text_recognition/engines/helper/read/glyph_shapes.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "text_recognition/engines/helper/common/pix_handle.h"

namespace quistra::engines {
namespace {

struct BoxaDeleter {
  void operator()(BOXA* boxa) const noexcept { boxaDestroy(&boxa); }
};
struct PixaDeleter {
  void operator()(PIXA* pixa) const noexcept { pixaDestroy(&pixa); }
};

struct Part {
  l_int32 x = 0, y = 0, w = 0, h = 0;  // in the page's pixels
};

// The marks of ink inside the box, each with its own image (clipped to its box).
struct Ink {
  std::vector<Part> parts;
  std::unique_ptr<PIXA, PixaDeleter> images;
};

Ink inkIn(PIX* page, const PixelBox& box) {
  Ink ink;
  if (page == nullptr || pixGetDepth(page) != 8) return ink;
  const int left = std::max(0, box.left), top = std::max(0, box.top);
  const int right = std::min(pixGetWidth(page), box.right), bottom = std::min(pixGetHeight(page), box.bottom);
  if (right - left < 3 || bottom - top < 5) return ink;
  BOX* clipBox = boxCreate(left, top, right - left, bottom - top);
  PixHandle clip(pixClipRectangle(page, clipBox, nullptr));
  boxDestroy(&clipBox);
  if (!clip) return ink;
  // Ink: darker than halfway from the box's lightest level to its darkest (a frame's
  // blurred letters are a light gray).
  l_int32 darkest = 0, lightest = 0;
  pixGetExtremeValue(clip.get(), 1, L_SELECT_MIN, nullptr, nullptr, nullptr, &darkest);
  pixGetExtremeValue(clip.get(), 1, L_SELECT_MAX, nullptr, nullptr, nullptr, &lightest);
  if (lightest - darkest < kZeroLeastContrast) return ink;
  PixHandle binary(pixThresholdToBinary(clip.get(), (darkest + lightest) / 2));
  if (!binary) return ink;
  PIXA* images = nullptr;
  std::unique_ptr<BOXA, BoxaDeleter> boxes(pixConnComp(binary.get(), &images, 8));
  ink.images.reset(images);
  if (!boxes || !ink.images) return ink;
  for (l_int32 i = 0; i < boxaGetCount(boxes.get()); ++i) {
    Part part;
    boxaGetBoxGeometry(boxes.get(), i, &part.x, &part.y, &part.w, &part.h);
    part.x += left;
    part.y += top;
    ink.parts.push_back(part);
  }
  return ink;
}

// Whether part `dot` of the ink is the dot of a zero whose ring is part `ring`.
bool isZerosDot(const Ink& ink, std::size_t ring, std::size_t dot) {
  const Part& r = ink.parts[ring];
  const Part& d = ink.parts[dot];
  if (r.w > kZeroRingWidthShare * r.h || d.w > kZeroDotShare * r.w || d.h > kZeroDotShare * r.h) return false;
  // The dot's middle, in the ring's own frame, within its middle half.
  const double dotX = d.x - r.x + d.w / 2.0, dotY = d.y - r.y + d.h / 2.0;
  if (dotX < r.w / 4.0 || dotX > 3 * r.w / 4.0 || dotY < r.h / 4.0 || dotY > 3 * r.h / 4.0) return false;
  // And inside the ring's hole: a ring open at a side (a 6 or a 9 beside a speck) has none.
  PixHandle ringImage(pixaGetPix(ink.images.get(), static_cast<l_int32>(ring), L_CLONE));
  if (!ringImage) return false;
  PixHandle holes(pixHolesByFilling(ringImage.get(), 4));
  if (!holes) return false;
  // The hole runs through most of the ring's height (a 6's bowl, a 9's, holds a third).
  const auto column = static_cast<l_int32>(dotX);
  l_int32 holeRows = 0;
  for (l_int32 y = 0; y < r.h; ++y) {
    l_uint32 inHole = 0;
    pixGetPixel(holes.get(), column, y, &inHole);
    holeRows += inHole != 0 ? 1 : 0;
  }
  l_uint32 atDot = 0;
  pixGetPixel(holes.get(), column, static_cast<l_int32>(dotY), &atDot);
  return atDot != 0 && holeRows >= kZeroHoleShare * r.h;
}

// The rings of the dotted zeros in the ink at least `leastHeight` tall.
std::vector<Part> dottedRings(const Ink& ink, double leastHeight) {
  std::vector<Part> rings;
  for (std::size_t ring = 0; ring < ink.parts.size(); ++ring) {
    if (ink.parts[ring].h < leastHeight) continue;
    for (std::size_t dot = 0; dot < ink.parts.size(); ++dot) {
      if (dot != ring && isZerosDot(ink, ring, dot)) {
        rings.push_back(ink.parts[ring]);
        break;
      }
    }
  }
  return rings;
}

}  // namespace

bool isDottedZero(PIX* page, const PixelBox& box) {
  const Ink ink = inkIn(page, box);
  if (ink.parts.size() != 2) return false;
  return !dottedRings(ink, kZeroLeastRing).empty();
}

bool mayHoldDottedZero(const std::string& text) {
  static const std::vector<std::string> readings = {"6", "8", "9", "Q", "O", "o", "D", "@", "©", "®"};
  if (std::none_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  return std::any_of(readings.begin(), readings.end(), [&](const std::string& r) { return text.find(r) != std::string::npos; });
}

void readDottedZeros(PIX* page, WordReading& word, std::vector<ReadLetter>& letters) {
  const int width = word.box.right - word.box.left, height = word.box.bottom - word.box.top;
  if (word.text != "0" && width > 0 && width <= height && isDottedZero(page, word.box)) {
    word.text.assign(1, '0');
    letters.clear();
    return;
  }
  if (letters.size() < 2) return;
  std::string spelt;
  for (const ReadLetter& letter : letters) spelt += letter.text;
  if (spelt != word.text) return;
  const Ink ink = inkIn(page, word.box);
  if (ink.parts.size() < 3) return;
  bool changed = false;
  for (const Part& ring : dottedRings(ink, kZeroInWordHeightShare * height)) {
    // The letter the ring is read as: the one whose middle is nearest the ring's.
    const double middle = ring.x + ring.w / 2.0;
    ReadLetter* nearest = nullptr;
    for (ReadLetter& letter : letters) {
      if (nearest == nullptr || std::abs((letter.box.left + letter.box.right) / 2.0 - middle) <
                                    std::abs((nearest->box.left + nearest->box.right) / 2.0 - middle)) {
        nearest = &letter;
      }
    }
    if (nearest != nullptr && nearest->text != "0" && nearest->text.size() == 1) {
      nearest->text.assign(1, '0');
      changed = true;
    }
  }
  if (!changed) return;
  word.text.clear();
  for (const ReadLetter& letter : letters) word.text += letter.text;
}

bool isRoundTopped(PIX* page, const PixelBox& box) {
  const Ink ink = inkIn(page, box);
  if (ink.parts.size() != 1) return false;
  const Part& mark = ink.parts[0];
  if (mark.h < kEssLeastHeight || mark.w < 3) return false;
  PixHandle image(pixaGetPix(ink.images.get(), 0, L_CLONE));
  if (!image) return false;
  // The first and last columns of ink in the mark's top row (its image is clipped to the
  // mark).
  l_int32 first = -1, last = -1;
  for (l_int32 x = 0; x < mark.w; ++x) {
    l_uint32 inked = 0;
    pixGetPixel(image.get(), x, 0, &inked);
    if (inked == 0) continue;
    if (first < 0) first = x;
    last = x;
  }
  if (first < kEssTopIndent * mark.w || last - first + 1 > kEssTopSpan * mark.w) return false;
  // The leftmost column of ink in the mark's upper half (a five's stem, an S's upper bowl)
  // and the first row inked in it: a stem reaches the top, a bowl begins below it.
  const l_int32 half = mark.h / 2;
  l_int32 left = mark.w, drop = 0;
  for (l_int32 y = 0; y < half; ++y) {
    for (l_int32 x = 0; x < left; ++x) {
      l_uint32 inked = 0;
      pixGetPixel(image.get(), x, y, &inked);
      if (inked != 0) {
        left = x;
        drop = y;
        break;
      }
    }
  }
  return drop >= kEssBowlDrop * mark.h;
}

std::vector<WordReading> withEssesRead(PIX* page, std::vector<WordReading> words) {
  for (WordReading& word : words) {
    if (word.text == "5" && isRoundTopped(page, word.box)) word.text.assign(1, 'S');
  }
  return words;
}

bool hasStemInside(PIX* page, const PixelBox& box) {
  const Ink ink = inkIn(page, box);
  // The first mark tall enough to be the word's first letter.
  const double least = kEllLeastHeightShare * (box.bottom - box.top);
  std::size_t first = ink.parts.size();
  for (std::size_t i = 0; i < ink.parts.size(); ++i) {
    if (ink.parts[i].h >= least && (first == ink.parts.size() || ink.parts[i].x < ink.parts[first].x)) first = i;
  }
  if (first == ink.parts.size() || ink.parts[first].w < 3) return false;
  const Part& mark = ink.parts[first];
  PixHandle image(pixaGetPix(ink.images.get(), static_cast<l_int32>(first), L_CLONE));
  if (!image) return false;
  // The stem: the column holding the most ink (the leftmost of such).
  l_int32 stem = 0, most = -1;
  for (l_int32 x = 0; x < mark.w; ++x) {
    l_int32 count = 0;
    for (l_int32 y = 0; y < mark.h; ++y) {
      l_uint32 inked = 0;
      pixGetPixel(image.get(), x, y, &inked);
      count += inked != 0 ? 1 : 0;
    }
    if (count > most) {
      most = count;
      stem = x;
    }
  }
  return stem >= kEllStemInset * mark.w;
}

std::vector<WordReading> withEllsRead(PIX* page, std::vector<WordReading> words) {
  for (WordReading& word : words) {
    if (word.text.size() >= 2 && word.text[0] == 'L' && word.text[1] >= 'a' && word.text[1] <= 'z' &&
        hasStemInside(page, word.box)) {
      word.text[0] = 'l';
    }
  }
  return words;
}

}  // namespace quistra::engines
