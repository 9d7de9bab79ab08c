#include "text_recognition/engines/helper/decode/jpeg_scans.h"

namespace quistra::engines {

std::size_t jpegScanCount(std::span<const std::uint8_t> bytes) {
  constexpr std::uint8_t kStartOfScan = 0xDA, kEndOfImage = 0xD9;
  if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return 0;
  std::size_t scans = 0;
  std::size_t at = 2;
  while (at + 1 < bytes.size()) {
    if (bytes[at] != 0xFF) {  // entropy-coded data of a scan
      ++at;
      continue;
    }
    const std::uint8_t marker = bytes[at + 1];
    // Inside a scan, FF 00 is a stuffed byte, FF D0-D7 a restart marker, FF FF fill.
    if (marker == 0x00 || marker == 0xFF || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      at += marker == 0xFF ? 1 : 2;
      continue;
    }
    if (marker == kEndOfImage) break;
    if (at + 3 >= bytes.size()) break;
    const std::size_t length = (std::size_t{bytes[at + 2]} << 8) | bytes[at + 3];  // the segment, its length included
    if (marker == kStartOfScan) ++scans;
    at += 2 + length;  // past the segment; a scan's entropy-coded data follows its header
  }
  return scans;
}

}  // namespace quistra::engines
