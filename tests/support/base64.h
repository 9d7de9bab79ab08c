// Base64 (RFC 4648, standard alphabet, '=' padding), and the recognition request around an
// image, as the host application sends it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace support {

std::string base64(std::span<const std::uint8_t> bytes);
std::string base64(std::string_view bytes);

// {"image":"<base64 of the bytes>"}
std::string requestFor(std::string_view imageBytes);
std::string requestFor(std::span<const std::uint8_t> imageBytes);

}  // namespace support
