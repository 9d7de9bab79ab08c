#include "text_recognition/engines/helper/tidy/list_bullets.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace quistra::engines {
namespace {

// On a gray page a pixel is ink when it is at least this share of the way from the
// lightest to the darkest level around the mark (anti-aliased edges count), and the
// mark must stand out from its ground by this many levels at all.
constexpr double kInkDarkness = 0.4;
constexpr int kMinContrast = 48;
// The largest mark looked at, in pixels a side (a bullet is far smaller).
constexpr int kMaxMarkSide = 200;

int heightOf(const PixelBox& box) { return box.bottom - box.top; }
int widthOf(const PixelBox& box) { return box.right - box.left; }

// The ink of the page within a box grown by a pixel on each side: one flag a pixel,
// row by row.
struct InkPatch {
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<std::uint8_t> ink;
  bool at(int x, int y) const { return ink[static_cast<std::size_t>(y) * width + x] != 0; }
};

std::optional<InkPatch> inkAround(PIX* page, const PixelBox& box) {
  const int depth = pixGetDepth(page);
  if (depth != 1 && depth != 8) return std::nullopt;
  InkPatch patch;
  patch.left = std::max(0, box.left - 1);
  patch.top = std::max(0, box.top - 1);
  const int right = std::min(pixGetWidth(page), box.right + 1);
  const int bottom = std::min(pixGetHeight(page), box.bottom + 1);
  patch.width = right - patch.left;
  patch.height = bottom - patch.top;
  if (patch.width <= 0 || patch.height <= 0) return std::nullopt;
  patch.ink.resize(static_cast<std::size_t>(patch.width) * patch.height);
  const l_int32 wpl = pixGetWpl(page);
  const l_uint32* data = pixGetData(page);
  if (depth == 1) {  // binarized: 1 is ink
    for (int y = 0; y < patch.height; ++y) {
      const l_uint32* row = data + static_cast<std::ptrdiff_t>(patch.top + y) * wpl;
      for (int x = 0; x < patch.width; ++x) patch.ink[y * patch.width + x] = GET_DATA_BIT(row, patch.left + x);
    }
    return patch;
  }
  int darkest = 255, lightest = 0;
  for (int y = 0; y < patch.height; ++y) {
    const l_uint32* row = data + static_cast<std::ptrdiff_t>(patch.top + y) * wpl;
    for (int x = 0; x < patch.width; ++x) {
      const int level = GET_DATA_BYTE(row, patch.left + x);
      darkest = std::min(darkest, level);
      lightest = std::max(lightest, level);
    }
  }
  if (lightest - darkest < kMinContrast) return std::nullopt;
  const double threshold = lightest - kInkDarkness * (lightest - darkest);
  for (int y = 0; y < patch.height; ++y) {
    const l_uint32* row = data + static_cast<std::ptrdiff_t>(patch.top + y) * wpl;
    for (int x = 0; x < patch.width; ++x) patch.ink[y * patch.width + x] = GET_DATA_BYTE(row, patch.left + x) <= threshold;
  }
  return patch;
}

// The largest 8-connected blob of ink in a patch.
struct Blob {
  std::vector<std::uint8_t> member;  // one flag a pixel of the patch
  int area = 0;
  int left = 0, top = 0, right = 0, bottom = 0;  // in the patch, right and bottom exclusive
  int inkOutside = 0;                            // ink of the patch not in the blob
};

Blob largestBlob(const InkPatch& patch) {
  std::vector<int> label(patch.ink.size(), 0);
  std::vector<int> stack;
  int totalInk = 0, next = 0, bestLabel = 0;
  Blob best;
  for (int start = 0; start < static_cast<int>(patch.ink.size()); ++start) {
    if (!patch.ink[start]) continue;
    ++totalInk;
    if (label[start] != 0) continue;
    Blob blob;
    blob.left = blob.right = start % patch.width;
    blob.top = blob.bottom = start / patch.width;
    label[start] = ++next;
    stack.assign(1, start);
    while (!stack.empty()) {
      const int at = stack.back();
      stack.pop_back();
      const int x = at % patch.width, y = at / patch.width;
      ++blob.area;
      blob.left = std::min(blob.left, x);
      blob.right = std::max(blob.right, x);
      blob.top = std::min(blob.top, y);
      blob.bottom = std::max(blob.bottom, y);
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= patch.width || ny >= patch.height) continue;
          const int neighbour = ny * patch.width + nx;
          if (patch.ink[neighbour] && label[neighbour] == 0) {
            label[neighbour] = next;
            stack.push_back(neighbour);
          }
        }
      }
    }
    if (blob.area > best.area) {
      best = blob;
      bestLabel = next;
    }
  }
  if (bestLabel == 0) return best;
  best.right += 1;
  best.bottom += 1;
  best.member.resize(label.size());
  for (std::size_t i = 0; i < label.size(); ++i) best.member[i] = label[i] == bestLabel;
  best.inkOutside = totalInk - best.area;
  return best;
}

// Whether each row and each column of the blob is one unbroken run of it: a disc or a
// square is; a ring, a letter with a hole or a bowl, a star's spokes are not.
bool isOrthogonallyConvex(const Blob& blob, int patchWidth) {
  auto member = [&](int x, int y) { return blob.member[static_cast<std::size_t>(y) * patchWidth + x] != 0; };
  for (int y = blob.top; y < blob.bottom; ++y) {
    int runs = 0;
    for (int x = blob.left; x < blob.right; ++x) runs += member(x, y) && (x == blob.left || !member(x - 1, y));
    if (runs > 1) return false;
  }
  for (int x = blob.left; x < blob.right; ++x) {
    int runs = 0;
    for (int y = blob.top; y < blob.bottom; ++y) runs += member(x, y) && (y == blob.top || !member(x, y - 1));
    if (runs > 1) return false;
  }
  return true;
}

// The share of its convex hull that the blob fills (its solidity), the hull taken
// around the corners of its pixels: a disc or a square fills nearly all of it, a plus
// sign or a star about half or less.
double solidityOf(const Blob& blob, int patchWidth) {
  struct Point {
    long long x, y;
  };
  std::vector<Point> corners;
  for (int y = blob.top; y < blob.bottom; ++y) {
    int first = -1, last = -1;
    for (int x = blob.left; x < blob.right; ++x) {
      if (!blob.member[static_cast<std::size_t>(y) * patchWidth + x]) continue;
      if (first < 0) first = x;
      last = x;
    }
    if (first < 0) continue;
    corners.push_back({first, y});
    corners.push_back({first, y + 1});
    corners.push_back({last + 1, y});
    corners.push_back({last + 1, y + 1});
  }
  std::sort(corners.begin(), corners.end(), [](const Point& a, const Point& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  auto cross = [](const Point& o, const Point& a, const Point& b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
  // Andrew's monotone chain: the lower hull, then the upper.
  std::vector<Point> hull(2 * corners.size());
  std::size_t k = 0;
  for (const Point& p : corners) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], p) <= 0) --k;
    hull[k++] = p;
  }
  for (std::size_t i = corners.size() - 1, lower = k + 1; i-- > 0;) {
    while (k >= lower && cross(hull[k - 2], hull[k - 1], corners[i]) <= 0) --k;
    hull[k++] = corners[i];
  }
  long long twiceArea = 0;
  for (std::size_t i = 0; i + 1 < k; ++i) twiceArea += hull[i].x * hull[i + 1].y - hull[i + 1].x * hull[i].y;
  if (twiceArea <= 0) return 0;
  return 2.0 * blob.area / static_cast<double>(twiceArea);
}

}  // namespace

bool startsWithBullet(const LineReading& line, PIX* page) {
  if (page == nullptr || line.words.size() < 2) return false;
  const PixelBox& first = line.words.front().box;
  if (widthOf(first) <= 0 || heightOf(first) <= 0 || widthOf(first) > kMaxMarkSide ||
      heightOf(first) > kMaxMarkSide) {
    return false;
  }

  // The line's other words: their median height, and the band from the highest top to
  // the lowest bottom.
  std::vector<int> heights;
  int lineTop = line.words[1].box.top, lineBottom = line.words[1].box.bottom;
  for (auto it = line.words.begin() + 1; it != line.words.end(); ++it) {
    heights.push_back(heightOf(it->box));
    lineTop = std::min(lineTop, it->box.top);
    lineBottom = std::max(lineBottom, it->box.bottom);
  }
  std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
  const int median = heights[heights.size() / 2];
  if (median <= 0 || lineBottom <= lineTop) return false;

  const std::optional<InkPatch> patch = inkAround(page, first);
  if (!patch) return false;
  const Blob blob = largestBlob(*patch);
  if (blob.area == 0 || blob.inkOutside * 8 > blob.area) return false;  // one mark, give or take a speck
  const int w = blob.right - blob.left, h = blob.bottom - blob.top;
  if (w * 10 < h * 6 || w * 10 > h * 17) return false;  // roughly square
  if (h > kBulletHeightShare * median) return false;
  if (!isOrthogonallyConvex(blob, patch->width) || solidityOf(blob, patch->width) < kBulletSolidity) return false;

  const double middle = patch->top + (blob.top + blob.bottom) / 2.0;
  if (middle - lineTop > kBulletMiddleShare * (lineBottom - lineTop)) return false;
  const int gap = line.words[1].box.left - (patch->left + blob.right);
  return gap * 2 >= h;
}

PageReading withoutListBullets(PageReading reading, PIX* page) {
  for (LineReading& line : reading.lines) {
    if (startsWithBullet(line, page)) line.words.erase(line.words.begin());
  }
  return reading;
}

}  // namespace quistra::engines
