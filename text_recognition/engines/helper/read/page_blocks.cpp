#include "text_recognition/engines/helper/read/page_blocks.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace quistra::engines {
namespace {

// Darker is ink: faint text too (a comment's gray, a timestamp), so that no cut runs
// through it.
constexpr int kInkLevel = 200;
// A block heavier than this share of a reader's work is cut into rows for several.
constexpr double kHeavyBlock = 1.25;
// Between rows of a block cut for several readers: at least this many rows without ink.
constexpr int kLeastRowGap = 3;

// The page's ink as one flag a pixel.
struct InkMap {
  int width = 0, height = 0;
  std::vector<std::uint8_t> at;
  bool ink(int x, int y) const { return at[static_cast<std::size_t>(y) * width + x] != 0; }
};

InkMap inkOf(PIX* page) {
  InkMap map;
  map.width = pixGetWidth(page);
  map.height = pixGetHeight(page);
  map.at.resize(static_cast<std::size_t>(map.width) * map.height);
  const l_int32 wpl = pixGetWpl(page);
  const l_uint32* row = pixGetData(page);
  for (int y = 0; y < map.height; ++y, row += wpl) {
    for (int x = 0; x < map.width; ++x) map.at[static_cast<std::size_t>(y) * map.width + x] = GET_DATA_BYTE(row, x) < kInkLevel;
  }
  return map;
}

struct Cutter {
  const InkMap& map;
  int columnGap;
  int sectionGap;
  std::vector<Block> blocks;

  // The ink of each column (across = true: of each row) of the part.
  std::vector<std::uint64_t> profile(const Block& part, bool rows) const {
    std::vector<std::uint64_t> counts(static_cast<std::size_t>(rows ? part.bottom - part.top : part.right - part.left), 0);
    for (int y = part.top; y < part.bottom; ++y) {
      for (int x = part.left; x < part.right; ++x) {
        if (map.ink(x, y)) ++counts[static_cast<std::size_t>(rows ? y - part.top : x - part.left)];
      }
    }
    return counts;
  }

  // The part's pieces between gaps of at least `gap` without ink, in the direction
  // given (rows: pieces one above the other), each trimmed to its ink.
  std::vector<Block> pieces(const Block& part, bool rows, int gap) const {
    const std::vector<std::uint64_t> counts = profile(part, rows);
    std::vector<Block> found;
    const int n = static_cast<int>(counts.size());
    int start = -1, lastInk = -1;
    std::uint64_t ink = 0;
    const auto close = [&]() {
      Block b = part;
      if (rows) {
        b.top = part.top + start;
        b.bottom = part.top + lastInk + 1;
      } else {
        b.left = part.left + start;
        b.right = part.left + lastInk + 1;
      }
      b.ink = ink;
      found.push_back(b);
    };
    for (int i = 0; i < n; ++i) {
      if (counts[i] == 0) continue;
      if (start >= 0 && i - lastInk - 1 >= gap) {
        close();
        start = -1;
        ink = 0;
      }
      if (start < 0) start = i;
      lastInk = i;
      ink += counts[i];
    }
    if (start >= 0) close();
    return found;
  }

  // The block cut at gaps between its rows into `count` pieces of about equal ink
  // (fewer where there are not enough gaps).
  std::vector<Block> rowsOf(const Block& block, int count) const {
    const std::vector<std::uint64_t> ink = profile(block, true);
    const int n = static_cast<int>(ink.size());
    std::vector<std::uint64_t> before(static_cast<std::size_t>(n) + 1, 0);
    for (int i = 0; i < n; ++i) before[i + 1] = before[i] + ink[i];
    std::vector<int> cuts;  // middles of the gaps
    for (int i = 0; i < n;) {
      if (ink[i] != 0) {
        ++i;
        continue;
      }
      int end = i;
      while (end < n && ink[end] == 0) ++end;
      if (i > 0 && end < n && end - i >= kLeastRowGap) cuts.push_back((i + end) / 2);
      i = end;
    }
    std::vector<Block> rows;
    int top = 0;
    std::size_t next = 0;
    for (int share = 1; share < count && next < cuts.size(); ++share) {
      const double wanted = double(before[n]) * share / count;
      std::size_t best = next;
      for (std::size_t i = next; i < cuts.size(); ++i) {
        if (std::fabs(double(before[cuts[i]]) - wanted) < std::fabs(double(before[cuts[best]]) - wanted)) best = i;
      }
      Block piece = block;
      piece.top = block.top + top;
      piece.bottom = block.top + cuts[best];
      piece.ink = before[cuts[best]] - before[top];
      rows.push_back(piece);
      top = cuts[best];
      next = best + 1;
    }
    Block last = block;
    last.top = block.top + top;
    last.ink = before[n] - before[top];
    rows.push_back(last);
    return rows;
  }

  void cut(const Block& part, bool columnsFirst, int depth) {
    if (depth < kMostCutDepth && blocks.size() < kMostBlocks) {
      for (int attempt = 0; attempt < 2; ++attempt) {
        const bool columns = (attempt == 0) == columnsFirst;
        std::vector<Block> parts = pieces(part, !columns, columns ? columnGap : sectionGap);
        if (parts.size() < 2) continue;
        for (Block& p : parts) {
          // Trim the other way too: a piece's ink may not fill the part's span.
          std::vector<Block> trimmed = pieces(p, columns, std::max(p.right - p.left, p.bottom - p.top) + 1);
          if (!trimmed.empty()) p = trimmed.front();
          cut(p, !columns, depth + 1);
        }
        return;
      }
    }
    blocks.push_back(part);
  }
};

}  // namespace

int readersFor(int width, int height, int processors) {
  if (width <= 0 || height <= 0) return 1;
  const int wanted = static_cast<int>(std::ceil(double(width) * double(height) / kPixelsPerReader));
  return std::clamp(wanted, 1, std::clamp(processors, 1, kMostReaders));
}

int availableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

std::vector<Block> pageBlocks(PIX* page, int letterHeight, int readers) {
  if (page == nullptr || pixGetDepth(page) != 8) return {};
  const int width = pixGetWidth(page), height = pixGetHeight(page);
  if (letterHeight <= 0) return {Block{0, 0, width, height, 0}};
  const InkMap map = inkOf(page);
  Cutter cutter{map, std::max(kLeastColumnGap, static_cast<int>(std::lround(kColumnGapLetters * letterHeight))),
                std::max(kLeastSectionGap, static_cast<int>(std::lround(kSectionGapLetters * letterHeight))), {}};
  const Block whole{0, 0, width, height, 0};
  std::vector<Block> inked = cutter.pieces(whole, true, height + 1);  // the ink's rows, trimmed
  if (inked.empty()) return {};
  std::vector<Block> trimmed = cutter.pieces(inked.front(), false, width + 1);
  cutter.cut(trimmed.front(), true, 0);
  if (readers <= 1) return cutter.blocks;
  // Blocks too heavy for one reader's share, in rows for several.
  std::uint64_t total = 0;
  for (const Block& b : cutter.blocks) total += b.ink;
  const double share = double(total) / readers;
  std::vector<Block> blocks;
  for (const Block& b : cutter.blocks) {
    if (double(b.ink) <= kHeavyBlock * share) {
      blocks.push_back(b);
      continue;
    }
    const int count = std::min(readers, static_cast<int>(std::lround(double(b.ink) / share)));
    for (const Block& piece : cutter.rowsOf(b, count)) blocks.push_back(piece);
  }
  return blocks;
}

std::vector<std::vector<Block>> sharedBlocks(const std::vector<Block>& blocks, int readers) {
  const std::size_t count = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(readers, 1)), 1,
                                                    std::max<std::size_t>(blocks.size(), 1));
  std::vector<std::vector<Block>> shares(count);
  std::vector<std::uint64_t> load(count, 0);
  // The heaviest first, each to the lightest share so far; each share keeps page order.
  std::vector<std::size_t> order(blocks.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return blocks[a].ink > blocks[b].ink; });
  std::vector<std::vector<std::size_t>> chosen(count);
  for (const std::size_t i : order) {
    const std::size_t lightest = static_cast<std::size_t>(std::min_element(load.begin(), load.end()) - load.begin());
    chosen[lightest].push_back(i);
    load[lightest] += std::max<std::uint64_t>(blocks[i].ink, 1);
  }
  for (std::size_t s = 0; s < count; ++s) {
    std::sort(chosen[s].begin(), chosen[s].end());
    for (const std::size_t i : chosen[s]) shares[s].push_back(blocks[i]);
  }
  std::erase_if(shares, [](const std::vector<Block>& share) { return share.empty(); });
  return shares;
}

}  // namespace quistra::engines
