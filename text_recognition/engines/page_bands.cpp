#include "text_recognition/engines/page_bands.h"

#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace quistra::engines {
namespace {

constexpr int kInkLevel = 128;  // darker is ink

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

std::vector<Band> pageBands(PIX* page, int count) {
  const int width = pixGetWidth(page), height = pixGetHeight(page);
  std::vector<Band> bands;
  if (count <= 1 || pixGetDepth(page) != 8 || height < 2 * kLeastGapRows) {
    bands.push_back({0, height});
    return bands;
  }
  // The ink of each row, and the gaps: runs of rows without any.
  std::vector<std::uint64_t> ink(static_cast<std::size_t>(height), 0);
  const l_int32 wpl = pixGetWpl(page);
  const l_uint32* row = pixGetData(page);
  for (int y = 0; y < height; ++y, row += wpl) {
    std::uint64_t n = 0;
    for (int x = 0; x < width; ++x) n += GET_DATA_BYTE(row, x) < kInkLevel;
    ink[static_cast<std::size_t>(y)] = n;
  }
  std::vector<std::uint64_t> before(static_cast<std::size_t>(height) + 1, 0);  // ink above each row
  for (int y = 0; y < height; ++y) before[y + 1] = before[y] + ink[y];
  const std::uint64_t total = before[height];
  std::vector<int> cuts;  // the middle rows of the gaps between ink
  bool inkSeen = false;
  for (int y = 0; y < height;) {
    if (ink[y] != 0) {
      inkSeen = true;
      ++y;
      continue;
    }
    int end = y;
    while (end < height && ink[end] == 0) ++end;
    // Only between ink: the margins above the first line and below the last cut nothing.
    if (inkSeen && end < height && end - y >= kLeastGapRows) cuts.push_back((y + end) / 2);
    y = end;
  }
  if (total == 0 || cuts.empty()) {
    bands.push_back({0, height});
    return bands;
  }
  // For each share of the ink, the gap nearest to it, each cut below the last.
  int top = 0;
  std::size_t next = 0;
  for (int share = 1; share < count && next < cuts.size(); ++share) {
    const double wanted = double(total) * share / count;
    std::size_t best = next;
    for (std::size_t i = next; i < cuts.size(); ++i) {
      if (std::fabs(double(before[cuts[i]]) - wanted) < std::fabs(double(before[cuts[best]]) - wanted)) best = i;
    }
    bands.push_back({top, cuts[best]});
    top = cuts[best];
    next = best + 1;
  }
  bands.push_back({top, height});
  return bands;
}

}  // namespace quistra::engines
