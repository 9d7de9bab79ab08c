// A stable sort whose result is defined for any predicate, the way the platform's
// standard library sorts: a straight insertion sort for fewer than 64 elements; above,
// a natural merge sort over runs (ascending runs kept, strictly descending runs
// reversed, runs shorter than a minimum length extended by insertion), merged so that
// run lengths stay balanced (Timsort's invariants).
//
// Meant for predicates that are not strict weak orderings (the reading order's is not),
// for which std::sort and std::stable_sort are undefined. Every step here is bounded by
// indices alone, so for any predicate (even an inconsistent or cyclic one) the sort
// ends, stays in bounds and leaves a permutation of its input, the same one for the same
// input.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <utility>
#include <vector>

namespace quistra {
namespace sort_detail {

// The shortest run worth merging: the whole count below 64, else between 32 and 64,
// so that count / minimum is close to, and not above, a power of two.
inline std::size_t minimumRunLength(std::size_t count) {
  constexpr int kBits = 6;
  if (count < (std::size_t{1} << kBits)) return count;
  const int offset = std::bit_width(count) - kBits;
  const std::size_t mask = (std::size_t{1} << offset) - 1;
  return (count >> offset) + ((count & mask) == 0 ? 0 : 1);
}

// Sorts [begin, end) by insertion, given that [begin, sortedEnd) is already sorted: each
// element moves towards the front while it precedes the one before it.
template <typename T, typename Precedes>
void insertionSort(std::vector<T>& v, std::size_t begin, std::size_t sortedEnd, std::size_t end,
                   Precedes& precedes) {
  for (; sortedEnd < end; ++sortedEnd) {
    for (std::size_t i = sortedEnd; i > begin && precedes(v[i], v[i - 1]); --i) std::swap(v[i], v[i - 1]);
  }
}

// The end of the run that starts at `start`, and whether it is strictly descending.
template <typename T, typename Precedes>
std::pair<std::size_t, bool> findNextRun(const std::vector<T>& v, std::size_t start, Precedes& precedes) {
  std::size_t current = start + 1;
  if (current >= v.size()) return {current, false};
  const bool descending = precedes(v[current], v[current - 1]);
  do {
    ++current;
  } while (current < v.size() && descending == precedes(v[current], v[current - 1]));
  return {current, descending};
}

// Merges the neighbouring sorted ranges [low, mid) and [mid, high) through `buffer`,
// the shorter one copied out; on ties the element of the lower range goes first.
template <typename T, typename Precedes>
void merge(std::vector<T>& v, std::size_t low, std::size_t mid, std::size_t high, std::vector<T>& buffer,
           Precedes& precedes) {
  buffer.clear();
  if (mid - low < high - mid) {
    buffer.assign(std::make_move_iterator(v.begin() + low), std::make_move_iterator(v.begin() + mid));
    std::size_t dest = low, source = mid, b = 0;
    while (b < buffer.size() && source < high) {
      if (precedes(v[source], buffer[b])) {
        v[dest++] = std::move(v[source++]);
      } else {
        v[dest++] = std::move(buffer[b++]);
      }
    }
    while (b < buffer.size()) v[dest++] = std::move(buffer[b++]);
  } else {
    buffer.assign(std::make_move_iterator(v.begin() + mid), std::make_move_iterator(v.begin() + high));
    std::size_t dest = high, source = mid, b = buffer.size();
    while (b > 0 && source > low) {
      --dest;
      if (precedes(buffer[b - 1], v[source - 1])) {
        v[dest] = std::move(v[--source]);
      } else {
        v[dest] = std::move(buffer[--b]);
      }
    }
    // What is left of the buffer fills the gap that starts where the lower range ends.
    for (std::size_t i = 0; i < b; ++i) v[source + i] = std::move(buffer[i]);
  }
}

struct Run {
  std::size_t begin;
  std::size_t end;
  std::size_t size() const { return end - begin; }
};

template <typename T, typename Precedes>
void mergeRunAt(std::vector<T>& v, std::vector<Run>& runs, std::size_t i, std::vector<T>& buffer,
                Precedes& precedes) {
  merge(v, runs[i - 1].begin, runs[i].begin, runs[i].end, buffer, precedes);
  runs[i - 1].end = runs[i].end;
  runs.erase(runs.begin() + static_cast<std::ptrdiff_t>(i));
}

// Merges the topmost runs until, for the last runs W, X, Y, Z: W > X + Y, X > Y + Z
// and Y > Z.
template <typename T, typename Precedes>
void mergeTopRuns(std::vector<T>& v, std::vector<Run>& runs, std::vector<T>& buffer, Precedes& precedes) {
  while (runs.size() > 1) {
    std::size_t last = runs.size() - 1;
    if (last >= 3 && runs[last - 3].size() <= runs[last - 2].size() + runs[last - 1].size()) {
      if (runs[last - 2].size() < runs[last].size()) --last;
    } else if (last >= 2 && runs[last - 2].size() <= runs[last - 1].size() + runs[last].size()) {
      if (runs[last - 2].size() < runs[last].size()) --last;
    } else if (runs[last - 1].size() <= runs[last].size()) {
      // The last two runs are out of balance.
    } else {
      break;
    }
    mergeRunAt(v, runs, last, buffer, precedes);
  }
}

}  // namespace sort_detail

// Sorts `v` in place, stably: elements that `precedes` does not separate keep their
// order. `precedes(a, b)` answers whether a belongs before b.
template <typename T, typename Precedes>
void stableSort(std::vector<T>& v, Precedes precedes) {
  using namespace sort_detail;
  const std::size_t count = v.size();
  if (count < 2) return;
  const std::size_t minimum = minimumRunLength(count);
  if (count <= minimum) {
    insertionSort(v, 0, 1, count, precedes);
    return;
  }

  std::vector<T> buffer;
  buffer.reserve(count / 2);
  std::vector<Run> runs;
  std::size_t start = 0;
  while (start < count) {
    auto [end, descending] = findNextRun(v, start, precedes);
    if (descending) std::reverse(v.begin() + static_cast<std::ptrdiff_t>(start), v.begin() + static_cast<std::ptrdiff_t>(end));
    if (end < count && end - start < minimum) {
      const std::size_t extended = std::min(count, start + minimum);
      insertionSort(v, start, end, extended, precedes);
      end = extended;
    }
    runs.push_back({start, end});
    mergeTopRuns(v, runs, buffer, precedes);
    start = end;
  }
  while (runs.size() > 1) mergeRunAt(v, runs, runs.size() - 1, buffer, precedes);
}

}  // namespace quistra
