// The number of scans of a JPEG. libjpeg decodes every scan of a progressive JPEG over
// the whole image, and only warns when scans repeat: a file of half a megabyte whose
// last scan is repeated a few thousand times keeps the decoder busy for minutes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quistra::engines {

// More scans than any encoder writes (a progressive JPEG has about 10, optimizers try
// a few more), few enough to bound the work at that many passes over the image.
inline constexpr std::size_t kMaxJpegScans = 100;

// The start-of-scan markers of the JPEG's own marker stream (those inside its
// metadata segments, such as an embedded thumbnail, do not count), walked up to the
// end-of-image marker or the end of the bytes. 0 for bytes that do not start like a JPEG.
std::size_t jpegScanCount(std::span<const std::uint8_t> bytes);

}  // namespace quistra::engines
