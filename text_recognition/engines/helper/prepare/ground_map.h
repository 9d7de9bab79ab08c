// The grounds of a screen and the polarity of each. A screen is made of flat grounds
// (a window, a dark sidebar, a card, a button, a slide's backdrop) with marks drawn on
// them. The engine reads dark marks on a light ground; a page flipped as a whole reads
// a dark sidebar beside light content, or a white title on a dark slide, wrongly on one
// side. This finds the grounds (large flat areas, at half resolution), gives every
// pixel the ground nearest to it, decides for each ground whether its marks are lighter
// or darker than it, and writes the page with every ground white and its marks dark,
// stretched so that each ground's contrast is the whole range.
#pragma once

#include <cstdint>
#include <vector>

#include "text_recognition/engines/helper/common/pix_handle.h"

namespace quistra::engines {

// A ground is made of pixels (at half resolution) whose 3 x 3 neighbourhood spans at
// most this many levels...
inline constexpr int kFlatRange = 14;
// ...that lie in a flat square of this side (at half resolution: 18 pixels of the
// page, wider than the strokes of text up to about 100 pixels tall, so that the inside
// of a big letter is never a ground)...
inline constexpr int kGroundSquare = 9;
// ...and neighbours of one ground differ by at most this many levels.
inline constexpr int kGroundStep = 6;
// A pixel is a mark of its ground when it differs from it by more than this.
inline constexpr int kMarkDifference = 48;

// What the map found, for tests and for the later steps.
struct GroundSummary {
  int grounds = 0;          // how many
  int flippedGrounds = 0;   // of them, with marks lighter than the ground
};

// The page with every ground's marks dark on white (8 bits, the size of `gray`), or
// nullptr when Leptonica cannot make it. A page without any ground (a texture) is
// flipped as a whole when its median is dark, and otherwise left as it is.
PixHandle groundNormalizedPage(PIX* gray, GroundSummary* summary = nullptr);

}  // namespace quistra::engines
