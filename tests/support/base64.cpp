/*
 * Encodes three bytes at a time as four characters; the string_view overload and both request
 * builders all end in the span overload.
 */
#include "tests/support/base64.h"

namespace support {

std::string base64(std::span<const std::uint8_t> bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Rounds up to whole groups: 4 bytes give 6 / 3 * 4 = 8 characters.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = bytes.size() - i;
    // Absent bytes count as zero bits. The single byte 0x4D gives 0x4D0000, hence indexes 19 and
    // 16 and the text "TQ==".
    const std::uint32_t group = (std::uint32_t{bytes[i]} << 16) | (left > 1 ? std::uint32_t{bytes[i + 1]} << 8 : 0) |
                                (left > 2 ? std::uint32_t{bytes[i + 2]} : 0);
    out.push_back(kAlphabet[group >> 18]);
    out.push_back(kAlphabet[(group >> 12) & 63]);
    out.push_back(left > 1 ? kAlphabet[(group >> 6) & 63] : '=');
    out.push_back(left > 2 ? kAlphabet[group & 63] : '=');
  }
  return out;
}

std::string base64(std::string_view bytes) {
  return base64(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

// No character of the alphabet needs escaping in JSON.
std::string requestFor(std::string_view imageBytes) { return "{\"image\":\"" + base64(imageBytes) + "\"}"; }

std::string requestFor(std::span<const std::uint8_t> imageBytes) {
  return "{\"image\":\"" + base64(imageBytes) + "\"}";
}

}  // namespace support
