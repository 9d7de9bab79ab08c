#include "text_recognition/engines/helper/prepare/page_preparation.h"

#include <algorithm>
#include <functional>
#include <numeric>

#include "text_recognition/engines/helper/prepare/ground_map.h"

namespace quistra::engines {
namespace {

constexpr l_uint32 kWhite = 0xffffff00;
constexpr l_uint32 kBlack = 0x00000000;

// A pixel at least this opaque counts as drawn when the backdrop is chosen.
constexpr int kOpaqueAlpha = 128;

// A mark stands out from its neighbourhood (31 x 31 pixels) by more than this.
constexpr l_int32 kNeighbourhoodHalfSize = 15;
constexpr int kMarkContrast = 24;

// Sauvola's window half-size and its factor; one tile.
constexpr l_int32 kSauvolaHalfSize = 25;
constexpr l_float32 kSauvolaFactor = 0.15f;

GrayHistogram histogramOf(PIX* gray) {
  GrayHistogram histogram{};
  const l_int32 width = pixGetWidth(gray), height = pixGetHeight(gray), wpl = pixGetWpl(gray);
  const l_uint32* row = pixGetData(gray);
  for (l_int32 y = 0; y < height; ++y, row += wpl) {
    for (l_int32 x = 0; x < width; ++x) ++histogram[GET_DATA_BYTE(row, x)];
  }
  return histogram;
}

std::uint64_t pixelCount(const GrayHistogram& histogram) {
  return std::accumulate(histogram.begin(), histogram.end(), std::uint64_t{0});
}

// Whether the marks on a page are lighter than what surrounds them: more pixels stand
// out above their neighbourhood's mean than below it. Unlike the median, this holds
// under uneven light, where a page of dark print can be dark overall.
bool hasLightMarks(PIX* gray) {
  PixHandle localMean(pixBlockconv(gray, kNeighbourhoodHalfSize, kNeighbourhoodHalfSize));
  if (!localMean) return false;
  const l_int32 width = pixGetWidth(gray), height = pixGetHeight(gray);
  const l_int32 wpl = pixGetWpl(gray), meanWpl = pixGetWpl(localMean.get());
  const l_uint32* row = pixGetData(gray);
  const l_uint32* meanRow = pixGetData(localMean.get());
  std::uint64_t darker = 0, lighter = 0;
  for (l_int32 y = 0; y < height; ++y, row += wpl, meanRow += meanWpl) {
    for (l_int32 x = 0; x < width; ++x) {
      const int difference = static_cast<int>(GET_DATA_BYTE(row, x)) - static_cast<int>(GET_DATA_BYTE(meanRow, x));
      darker += difference < -kMarkContrast;
      lighter += difference > kMarkContrast;
    }
  }
  return lighter > darker;
}

}  // namespace

l_uint32 backdropFor(PIX* rgba) {
  GrayHistogram drawn{};
  const l_int32 width = pixGetWidth(rgba), height = pixGetHeight(rgba), wpl = pixGetWpl(rgba);
  const l_uint32* row = pixGetData(rgba);
  for (l_int32 y = 0; y < height; ++y, row += wpl) {
    for (l_int32 x = 0; x < width; ++x) {
      l_int32 r = 0, g = 0, b = 0, a = 0;
      extractRGBAValues(row[x], &r, &g, &b, &a);
      if (a >= kOpaqueAlpha) ++drawn[(77 * r + 150 * g + 29 * b) >> 8];
    }
  }
  // The median of what is drawn: light marks get black beneath them, all else white.
  const std::uint64_t total = pixelCount(drawn);
  std::uint64_t seen = 0;
  for (int level = 0; level < 256 && total > 0; ++level) {
    seen += drawn[level];
    if (2 * seen >= total) return level >= 128 ? kBlack : kWhite;
  }
  return kWhite;
}

namespace {

PixHandle grayPage(PIX* decoded) {
  PixHandle opaque;
  if (pixGetDepth(decoded) == 32 && pixGetSpp(decoded) == 4) {
    opaque.reset(pixAlphaBlendUniform(decoded, backdropFor(decoded)));
    if (!opaque) return nullptr;
  }
  return PixHandle(pixConvertTo8(opaque ? opaque.get() : decoded, 0));
}

}  // namespace

bool isDarkPage(const GrayHistogram& histogram) {
  const std::uint64_t total = pixelCount(histogram);
  if (total == 0) return false;
  // The median: the level at which half of the pixels are reached.
  std::uint64_t seen = 0;
  for (int level = 0; level < 256; ++level) {
    seen += histogram[level];
    if (2 * seen >= total) return level < kDarkMedianGray;
  }
  return false;
}

bool isPhotoLikePage(const GrayHistogram& histogram) {
  const std::uint64_t total = pixelCount(histogram);
  if (total == 0) return false;
  GrayHistogram sorted = histogram;
  std::partial_sort(sorted.begin(), sorted.begin() + 3, sorted.end(), std::greater<>());
  const double topShare = static_cast<double>(sorted[0] + sorted[1] + sorted[2]) / static_cast<double>(total);
  return topShare < kPhotoTopLevelsShare;
}

PixHandle preparedPage(PIX* decoded) {
  PixHandle gray = grayPage(decoded);
  if (!gray) return nullptr;
  const GrayHistogram histogram = histogramOf(gray.get());
  if (!isPhotoLikePage(histogram)) {
    PixHandle grounds = groundNormalizedPage(gray.get());
    if (grounds) return grounds;
    if (isDarkPage(histogram)) pixInvert(gray.get(), gray.get());
    return gray;
  }
  // Sauvola wants dark marks on a lighter ground.
  if (hasLightMarks(gray.get())) pixInvert(gray.get(), gray.get());

  PIX* binarized = nullptr;
  if (pixSauvolaBinarizeTiled(gray.get(), kSauvolaHalfSize, kSauvolaFactor, 1, 1, nullptr, &binarized) != 0 ||
      binarized == nullptr) {
    return gray;  // too small for the window: the engine thresholds it itself
  }
  return PixHandle(binarized);
}

}  // namespace quistra::engines
