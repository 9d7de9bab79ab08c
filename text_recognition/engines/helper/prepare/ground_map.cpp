#include "text_recognition/engines/helper/prepare/ground_map.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

namespace quistra::engines {
namespace {

constexpr int kNone = -1;
// How far beyond its own box a ground reaches, at half resolution.
constexpr int kGroundReach = 2;

// An 8-bit image as plain bytes, row by row.
struct Levels {
  int width = 0, height = 0;
  std::vector<std::uint8_t> at;
  std::uint8_t operator()(int x, int y) const { return at[static_cast<std::size_t>(y) * width + x]; }
};

// The page at half resolution, each pixel the mean of a 2 x 2 block (the last row or
// column alone on an odd side).
Levels halved(PIX* gray) {
  const int w = pixGetWidth(gray), h = pixGetHeight(gray), wpl = pixGetWpl(gray);
  const l_uint32* data = pixGetData(gray);
  Levels half;
  half.width = (w + 1) / 2;
  half.height = (h + 1) / 2;
  half.at.resize(static_cast<std::size_t>(half.width) * half.height);
  for (int y = 0; y < half.height; ++y) {
    const l_uint32* row0 = data + static_cast<std::ptrdiff_t>(2 * y) * wpl;
    const l_uint32* row1 = 2 * y + 1 < h ? row0 + wpl : row0;
    for (int x = 0; x < half.width; ++x) {
      const int x1 = std::min(2 * x + 1, w - 1);
      const int sum = GET_DATA_BYTE(row0, 2 * x) + GET_DATA_BYTE(row0, x1) + GET_DATA_BYTE(row1, 2 * x) +
                      GET_DATA_BYTE(row1, x1);
      half.at[static_cast<std::size_t>(y) * half.width + x] = static_cast<std::uint8_t>((sum + 2) / 4);
    }
  }
  return half;
}

// Flags: whether each pixel's 3 x 3 neighbourhood (within the page) spans at most
// kFlatRange levels. The lowest and highest levels of each row's runs of three first,
// then of three rows of these.
std::vector<std::uint8_t> flatPixels(const Levels& levels) {
  const int w = levels.width, h = levels.height;
  std::vector<std::uint8_t> flat(levels.at.size(), 0);
  std::vector<std::uint8_t> low(levels.at.size()), high(levels.at.size());
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = &levels.at[static_cast<std::size_t>(y) * w];
    std::uint8_t* rowLow = &low[static_cast<std::size_t>(y) * w];
    std::uint8_t* rowHigh = &high[static_cast<std::size_t>(y) * w];
    for (int x = 0; x < w; ++x) {
      const int left = std::max(x - 1, 0), right = std::min(x + 1, w - 1);
      rowLow[x] = std::min({row[left], row[x], row[right]});
      rowHigh[x] = std::max({row[left], row[x], row[right]});
    }
  }
  for (int y = 0; y < h; ++y) {
    const std::size_t above = static_cast<std::size_t>(std::max(y - 1, 0)) * w;
    const std::size_t here = static_cast<std::size_t>(y) * w;
    const std::size_t below = static_cast<std::size_t>(std::min(y + 1, h - 1)) * w;
    for (int x = 0; x < w; ++x) {
      const int lowest = std::min({low[above + x], low[here + x], low[below + x]});
      const int highest = std::max({high[above + x], high[here + x], high[below + x]});
      flat[here + x] = highest - lowest <= kFlatRange;
    }
  }
  return flat;
}

// A binary erosion (all set within the window) or dilation (any set), with a square
// window of side `side`, in two separable passes over running counts: along each row,
// then down all the columns at once, a row at a time.
std::vector<std::uint8_t> squareFilter(const std::vector<std::uint8_t>& mask, int w, int h, int side, bool erode) {
  const int r = side / 2;
  std::vector<std::uint8_t> across(mask.size(), 0), out(mask.size(), 0);
  // Outside the image counts as set for erosion.
  const int outside = erode ? 1 : 0;
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* in = &mask[static_cast<std::size_t>(y) * w];
    std::uint8_t* result = &across[static_cast<std::size_t>(y) * w];
    int count = 0;  // set pixels in [x - r, x + r]
    for (int i = -r; i <= r; ++i) count += (i < 0 || i >= w) ? outside : in[i];
    for (int x = 0; x < w; ++x) {
      result[x] = erode ? count == side : count > 0;
      const int leaving = x - r, entering = x + r + 1;
      count -= (leaving < 0 || leaving >= w) ? outside : in[leaving];
      count += (entering < 0 || entering >= w) ? outside : in[entering];
    }
  }
  std::vector<int> counts(static_cast<std::size_t>(w), 0);  // set pixels in rows [y - r, y + r]
  for (int i = -r; i <= r; ++i) {
    for (int x = 0; x < w; ++x) {
      counts[static_cast<std::size_t>(x)] += (i < 0 || i >= h) ? outside : across[static_cast<std::size_t>(i) * w + x];
    }
  }
  for (int y = 0; y < h; ++y) {
    std::uint8_t* result = &out[static_cast<std::size_t>(y) * w];
    const int leaving = y - r, entering = y + r + 1;
    const std::uint8_t* leavingRow = leaving >= 0 && leaving < h ? &across[static_cast<std::size_t>(leaving) * w] : nullptr;
    const std::uint8_t* enteringRow =
        entering >= 0 && entering < h ? &across[static_cast<std::size_t>(entering) * w] : nullptr;
    for (int x = 0; x < w; ++x) {
      int& count = counts[static_cast<std::size_t>(x)];
      result[x] = erode ? count == side : count > 0;
      count -= leavingRow ? leavingRow[x] : outside;
      count += enteringRow ? enteringRow[x] : outside;
    }
  }
  return out;
}

// A pixel's place at half resolution.
struct Spot {
  int x, y;
};

struct Ground {
  int left = 0, top = 0, right = 0, bottom = 0;  // the box of its own pixels, inclusive
  std::uint64_t levelSum = 0;
  std::uint64_t pixels = 0;
  std::uint64_t lighterMarks = 0;
  std::uint64_t darkerMarks = 0;
  int level() const { return pixels ? static_cast<int>(levelSum / pixels) : 255; }
  bool flipped() const {
    if (lighterMarks == darkerMarks) return level() < 128;
    return lighterMarks > darkerMarks;
  }
};

// The grounds: 4-connected areas of flat pixels whose neighbours differ by at most
// kGroundStep and that hold a core pixel (one in a flat square of kGroundSquare): a wide
// area with its narrow margins and the gaps between its lines, never the inside of a
// letter's stroke. Returns each ground pixel's ground, kNone elsewhere.
std::vector<int> labelGrounds(const Levels& levels, const std::vector<std::uint8_t>& flat,
                              const std::vector<std::uint8_t>& core, std::vector<Ground>& grounds) {
  const int w = levels.width, h = levels.height;
  std::vector<int> label(levels.at.size(), kNone);
  std::vector<Spot> stack;
  for (int startY = 0; startY < h; ++startY) {
    for (int startX = 0; startX < w; ++startX) {
      const std::size_t start = static_cast<std::size_t>(startY) * w + startX;
      if (!core[start] || label[start] != kNone) continue;
      const int id = static_cast<int>(grounds.size());
      grounds.emplace_back();
      Ground& g = grounds.back();
      g.left = g.right = startX;
      g.top = g.bottom = startY;
      label[start] = id;
      stack.push_back({startX, startY});
      while (!stack.empty()) {
        const auto [x, y] = stack.back();
        stack.pop_back();
        const std::size_t p = static_cast<std::size_t>(y) * w + x;
        g.levelSum += levels.at[p];
        ++g.pixels;
        g.left = std::min(g.left, x);
        g.right = std::max(g.right, x);
        g.top = std::min(g.top, y);
        g.bottom = std::max(g.bottom, y);
        const auto visit = [&](int nx, int ny) {
          if (nx < 0 || ny < 0 || nx >= w || ny >= h) return;
          const std::size_t q = static_cast<std::size_t>(ny) * w + nx;
          if (!flat[q] || label[q] != kNone) return;
          if (std::abs(int(levels.at[q]) - int(levels.at[p])) > kGroundStep) return;
          label[q] = id;
          stack.push_back({nx, ny});
        };
        visit(x - 1, y);
        visit(x + 1, y);
        visit(x, y - 1);
        visit(x, y + 1);
      }
    }
  }
  return label;
}

// Every pixel given the ground nearest to it (4-connected steps, the first reached on a
// tie), by a breadth-first walk from all ground pixels at once. A ground reaches only
// within its own box (and kGroundReach around it): the marks inside a card or a bar are
// the card's or the bar's, a title above a bar is the page's. Pixels in no ground's box
// are then given the nearest ground whatever its box. The walk starts from the given
// pixels beside one not given yet: the others have nothing left to give.
void spreadGrounds(std::vector<int>& label, int w, int h, const std::vector<Ground>& grounds) {
  std::vector<Spot> frontier, next;
  for (int pass = 0; pass < 2; ++pass) {
    frontier.clear();
    std::size_t given = 0;
    for (int y = 0; y < h; ++y) {
      const int* row = &label[static_cast<std::size_t>(y) * w];
      const int* above = y > 0 ? row - w : nullptr;
      const int* below = y + 1 < h ? row + w : nullptr;
      for (int x = 0; x < w; ++x) {
        if (row[x] == kNone) continue;
        ++given;
        if ((x > 0 && row[x - 1] == kNone) || (x + 1 < w && row[x + 1] == kNone) || (above && above[x] == kNone) ||
            (below && below[x] == kNone)) {
          frontier.push_back({x, y});
        }
      }
    }
    if (given == label.size()) return;
    const bool boxed = pass == 0;
    while (!frontier.empty()) {
      next.clear();
      for (const auto [x, y] : frontier) {
        const int own = label[static_cast<std::size_t>(y) * w + x];
        const Ground& g = grounds[static_cast<std::size_t>(own)];
        const auto visit = [&](int nx, int ny) {
          if (nx < 0 || ny < 0 || nx >= w || ny >= h) return;
          if (boxed && (nx < g.left - kGroundReach || nx > g.right + kGroundReach || ny < g.top - kGroundReach ||
                        ny > g.bottom + kGroundReach)) {
            return;
          }
          const std::size_t q = static_cast<std::size_t>(ny) * w + nx;
          if (label[q] != kNone) return;
          label[q] = own;
          next.push_back({nx, ny});
        };
        visit(x - 1, y);
        visit(x + 1, y);
        visit(x, y - 1);
        visit(x, y + 1);
      }
      frontier.swap(next);
    }
  }
}

// Which pixels at half resolution have a neighbour (of the 3 x 3 around them) in another
// ground: only the page's pixels over these can be edges between grounds. A pixel's
// neighbourhood is of one ground when the three pixels around it in its row, and in
// the rows above and below, are each of one ground, and its column's three are too.
std::vector<std::uint8_t> mixedNeighbourhoods(const std::vector<int>& label, int halfWidth, int halfHeight) {
  const int w = halfWidth, h = halfHeight;
  std::vector<std::uint8_t> even(label.size(), 0);  // the pixel and its row's neighbours of one ground
  for (int y = 0; y < h; ++y) {
    const int* row = &label[static_cast<std::size_t>(y) * w];
    std::uint8_t* rowEven = &even[static_cast<std::size_t>(y) * w];
    for (int x = 0; x < w; ++x) {
      rowEven[x] = row[std::max(x - 1, 0)] == row[x] && row[std::min(x + 1, w - 1)] == row[x];
    }
  }
  std::vector<std::uint8_t> mixed(label.size(), 0);
  for (int y = 0; y < h; ++y) {
    const std::size_t above = static_cast<std::size_t>(std::max(y - 1, 0)) * w;
    const std::size_t here = static_cast<std::size_t>(y) * w;
    const std::size_t below = static_cast<std::size_t>(std::min(y + 1, h - 1)) * w;
    for (int x = 0; x < w; ++x) {
      const bool one = even[above + x] && even[here + x] && even[below + x] && label[above + x] == label[here + x] &&
                       label[below + x] == label[here + x];
      mixed[here + x] = !one;
    }
  }
  return mixed;
}

// Whether a pixel of the page at (x, y), of level v, is the edge between two grounds:
// a neighbour at half resolution lies in another ground, and v lies between the two
// grounds' levels (the anti-aliased edge of a sidebar, a card, an avatar's rounded
// corner). Read as they are, such edges come out as a line of commas and quotes.
// `levels` holds each ground's level. Asked only where mixedNeighbourhoods finds a
// neighbour in another ground.
bool isEdgeBetweenGrounds(const std::vector<int>& label, int halfWidth, int halfHeight, const std::vector<int>& levels,
                          int x, int y, int v) {
  const int hx = x / 2, hy = y / 2;
  const int own = label[static_cast<std::size_t>(hy) * halfWidth + hx];
  const int ownLevel = levels[static_cast<std::size_t>(own)];
  for (int dy = -1; dy <= 1; ++dy) {
    const int ny = hy + dy;
    if (ny < 0 || ny >= halfHeight) continue;
    for (int dx = -1; dx <= 1; ++dx) {
      const int nx = hx + dx;
      if (nx < 0 || nx >= halfWidth) continue;
      const int other = label[static_cast<std::size_t>(ny) * halfWidth + nx];
      if (other == own) continue;
      const int otherLevel = levels[static_cast<std::size_t>(other)];
      if (v >= std::min(ownLevel, otherLevel) - kGroundStep && v <= std::max(ownLevel, otherLevel) + kGroundStep) {
        return true;
      }
    }
  }
  return false;
}

bool medianIsDark(PIX* gray) {
  const int w = pixGetWidth(gray), h = pixGetHeight(gray), wpl = pixGetWpl(gray);
  std::uint64_t histogram[256] = {};
  const l_uint32* row = pixGetData(gray);
  for (int y = 0; y < h; ++y, row += wpl) {
    for (int x = 0; x < w; ++x) ++histogram[GET_DATA_BYTE(row, x)];
  }
  const std::uint64_t total = std::uint64_t(w) * std::uint64_t(h);
  std::uint64_t seen = 0;
  for (int level = 0; level < 256; ++level) {
    seen += histogram[level];
    if (2 * seen >= total) return level < 110;
  }
  return false;
}

}  // namespace

PixHandle groundNormalizedPage(PIX* gray, GroundSummary* summary) {
  if (gray == nullptr || pixGetDepth(gray) != 8 || pixGetColormap(gray) != nullptr) return nullptr;
  PixHandle out(pixCopy(nullptr, gray));
  if (!out) return nullptr;
  const int w = pixGetWidth(gray), h = pixGetHeight(gray);
  const Levels half = halved(gray);
  const std::vector<std::uint8_t> flat = flatPixels(half);
  const std::vector<std::uint8_t> core = squareFilter(flat, half.width, half.height, kGroundSquare, true);
  std::vector<Ground> grounds;
  std::vector<int> label = labelGrounds(half, flat, core, grounds);
  if (summary) *summary = GroundSummary{static_cast<int>(grounds.size()), 0};
  if (grounds.empty()) {
    if (medianIsDark(gray)) pixInvert(out.get(), out.get());
    return out;
  }
  spreadGrounds(label, half.width, half.height, grounds);
  std::vector<int> levels;
  levels.reserve(grounds.size());
  for (const Ground& g : grounds) levels.push_back(g.level());
  const std::vector<std::uint8_t> mixed = mixedNeighbourhoods(label, half.width, half.height);

  const int wpl = pixGetWpl(gray);
  const l_uint32* data = pixGetData(gray);
  // Which way each ground's marks go: pixels of the page far from its level. The two
  // pixels of a row over one pixel at half resolution share its ground.
  for (int y = 0; y < h; ++y) {
    const l_uint32* row = data + static_cast<std::ptrdiff_t>(y) * wpl;
    const std::size_t halfRow = static_cast<std::size_t>(y / 2) * half.width;
    // Counted for a run of one ground along the row, then added to it.
    int own = label[halfRow];
    std::uint64_t lighter = 0, darker = 0;
    const auto addRun = [&] {
      Ground& g = grounds[static_cast<std::size_t>(own)];
      g.lighterMarks += lighter;
      g.darkerMarks += darker;
      lighter = darker = 0;
    };
    for (int hx = 0; hx < half.width; ++hx) {
      if (label[halfRow + hx] != own) {
        addRun();
        own = label[halfRow + hx];
      }
      const int level = levels[static_cast<std::size_t>(own)];
      const bool mayBeEdge = mixed[halfRow + hx];
      for (int x = 2 * hx; x < std::min(2 * hx + 2, w); ++x) {
        const int v = GET_DATA_BYTE(row, x);
        if (mayBeEdge && isEdgeBetweenGrounds(label, half.width, half.height, levels, x, y, v)) continue;
        const int difference = v - level;
        lighter += difference > kMarkDifference;
        darker += difference < -kMarkDifference;
      }
    }
    addRun();
  }
  // Each ground white, its marks dark, the levels between stretched over the range:
  // v * 255 / ground, rounded, with the division done as a multiplication by the
  // ground's reciprocal in 32 fractional bits (exact for these numerators: below 2^16,
  // and a divisor below 2^8).
  struct Mapping {
    bool flip;
    int ground;  // the ground's level after the flip: what becomes 255
    std::uint64_t reciprocal;  // 2^32 / ground, rounded up
  };
  std::vector<Mapping> mappings;
  mappings.reserve(grounds.size());
  int flippedGrounds = 0;
  for (const Ground& g : grounds) {
    const bool flip = g.flipped();
    flippedGrounds += flip;
    const int ground = std::max(flip ? 255 - g.level() : g.level(), 1);
    const auto divisor = static_cast<std::uint64_t>(ground);
    mappings.push_back({flip, ground, ((std::uint64_t{1} << 32) + divisor - 1) / divisor});
  }
  if (summary) summary->flippedGrounds = flippedGrounds;
  const int outWpl = pixGetWpl(out.get());
  l_uint32* outData = pixGetData(out.get());
  for (int y = 0; y < h; ++y) {
    const l_uint32* row = data + static_cast<std::ptrdiff_t>(y) * wpl;
    l_uint32* outRow = outData + static_cast<std::ptrdiff_t>(y) * outWpl;
    const std::size_t halfRow = static_cast<std::size_t>(y / 2) * half.width;
    for (int hx = 0; hx < half.width; ++hx) {
      const Mapping& m = mappings[static_cast<std::size_t>(label[halfRow + hx])];
      const bool mayBeEdge = mixed[halfRow + hx];
      for (int x = 2 * hx; x < std::min(2 * hx + 2, w); ++x) {
        int v = GET_DATA_BYTE(row, x);
        if (mayBeEdge && isEdgeBetweenGrounds(label, half.width, half.height, levels, x, y, v)) {
          SET_DATA_BYTE(outRow, x, 255);
          continue;
        }
        if (m.flip) v = 255 - v;
        const auto numerator = static_cast<std::uint64_t>(v * 255 + m.ground / 2);
        v = std::min(255, static_cast<int>((numerator * m.reciprocal) >> 32));
        SET_DATA_BYTE(outRow, x, v);
      }
    }
  }
  return out;
}

}  // namespace quistra::engines
