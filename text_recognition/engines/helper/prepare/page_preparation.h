// The page handed to the text engine, made from a decoded image: 8-bit gray (a
// transparent image laid over a backdrop that its drawn pixels stand out from); a screen
// with each of its grounds white and its marks dark (ground_map.h), so that white-on-dark
// text reads as dark-on-light wherever it stands; a photo binarized adaptively (Sauvola),
// whose uneven lighting defeats the engine's global threshold. Screens keep their gray:
// adaptive binarization hurts small UI text.
#pragma once

#include <array>
#include <cstdint>

#include "text_recognition/engines/helper/common/pix_handle.h"

namespace quistra::engines {

// How many pixels of a gray image have each of the 256 levels.
using GrayHistogram = std::array<std::uint64_t, 256>;

// Dark pages: a median gray under this level.
inline constexpr int kDarkMedianGray = 110;
// Photo-like pages: their three most common gray levels cover less than this share of
// the pixels (photos about 0.1; screens, with flat backgrounds, 0.89 to 0.99).
inline constexpr double kPhotoTopLevelsShare = 0.30;

// Whether the page is mostly dark: its median gray level is below kDarkMedianGray.
bool isDarkPage(const GrayHistogram& histogram);

// Whether the page looks like a photo rather than a screen.
bool isPhotoLikePage(const GrayHistogram& histogram);

// The backdrop (a Leptonica RGBA value) for an image with transparency: black when the
// median of its drawn pixels (alpha of at least half) is light, so that white text on a
// transparent ground keeps its contrast; white otherwise, and when nothing is drawn.
l_uint32 backdropFor(PIX* rgba);

// The page for the engine, the size of the image: 8 or 1 bit deep. nullptr when
// Leptonica cannot convert the image. A screen is flipped ground by ground (as a whole
// by its median when it has no flat ground); a photo when its marks are lighter than
// their surroundings, since under uneven light a page of dark print can have a dark
// median.
PixHandle preparedPage(PIX* decoded);

}  // namespace quistra::engines
