#include "text_recognition/engines/helper/decode/image_decoder.h"

#include "text_recognition/engines/helper/decode/bmp_rle.h"
#include "text_recognition/engines/helper/decode/gif_first_image.h"
#include "text_recognition/engines/helper/decode/jpeg_scans.h"
#include "text_recognition/engines/helper/common/silenced_output.h"
#include "text_recognition/engines/helper/decode/tiff_orientation.h"

namespace quistra::engines {
namespace {

bool isTiffFormat(l_int32 format) {
  switch (format) {
    case IFF_TIFF:
    case IFF_TIFF_PACKBITS:
    case IFF_TIFF_RLE:
    case IFF_TIFF_G3:
    case IFF_TIFF_G4:
    case IFF_TIFF_LZW:
    case IFF_TIFF_ZIP:
    case IFF_TIFF_JPEG:
      return true;
    default:
      return false;
  }
}

PixHandle decodeSilently(std::span<const std::uint8_t> bytes) {
  PixHandle pix;
  if (isGif(bytes)) {
    // Leptonica reads a GIF's header by decoding every frame: the first image's size
    // and the screen's are checked while cutting it out instead.
    const std::vector<std::uint8_t> first = gifWithFirstImageOnly(bytes);
    if (first.empty()) return nullptr;
    pix.reset(pixReadMem(first.data(), first.size()));
  } else if (isRunLengthBmp(bytes)) {
    // Leptonica reads no compressed BMP: the runs are expanded first, within the limits.
    const std::vector<std::uint8_t> expanded = uncompressedBmp(bytes);
    if (expanded.empty()) return nullptr;
    pix.reset(pixReadMemBmp(expanded.data(), expanded.size()));
  } else {
    l_int32 format = IFF_UNKNOWN, width = 0, height = 0;
    if (pixReadHeaderMem(bytes.data(), bytes.size(), &format, &width, &height, nullptr, nullptr, nullptr) != 0) {
      return nullptr;
    }
    if (!fitsImageLimits(width, height)) return nullptr;
    if (format == IFF_JFIF_JPEG && jpegScanCount(bytes) > kMaxJpegScans) return nullptr;
    if (isTiffFormat(format)) {
      const std::vector<std::uint8_t> upright = tiffWithStoredOrientation(bytes);
      pix.reset(pixReadMemTiff(upright.data(), upright.size(), 0));
    } else {
      pix.reset(pixReadMem(bytes.data(), bytes.size()));
    }
  }
  // The pixels must match what the header promised.
  if (pix && !fitsImageLimits(pixGetWidth(pix.get()), pixGetHeight(pix.get()))) return nullptr;
  return pix;
}

}  // namespace

PixHandle decodedFirstImage(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return nullptr;
  setMsgSeverity(L_SEVERITY_NONE);
  // libpng, libjpeg and libtiff print their own warnings whatever Leptonica's setting.
  SilencedOutput silenced;
  return decodeSilently(bytes);
}

}  // namespace quistra::engines
