// Strict base64 (RFC 4648, standard alphabet, '=' padding), as the request carries
// its image.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quistra {

// The bytes that `text` encodes, or nullopt when it is not strict base64:
// - only 'A'-'Z', 'a'-'z', '0'-'9', '+' and '/', then at most two '=' that complete
//   the last group of four; any other byte anywhere (white space and line breaks
//   included) rejects, nothing is trimmed or skipped;
// - the length must be a multiple of four: unpadded text is rejected;
// - bits left over in the last group that encode no byte are ignored, whatever they
//   are (so "QR==" decodes like "QQ==").
// The empty text is valid and encodes no bytes.
std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text);

}  // namespace quistra
