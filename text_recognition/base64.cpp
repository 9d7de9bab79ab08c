/*
 * Decodes base64 by table lookup, four characters to three bytes. The length and padding are
 * settled first, which fixes the output size; the full groups then run through a loop that only
 * collects errors, and the last group is handled apart because it alone may be padded.
 */
#include "text_recognition/base64.h"

#include <array>

namespace quistra {
namespace {

// Bit 7 lies above the six value bits, so it survives being ORed with valid values.
constexpr std::uint8_t kInvalid = 0x80;

// The 6-bit value of each alphabet byte; kInvalid for every other byte, '=' included.
constexpr std::array<std::uint8_t, 256> makeDecodeTable() {
  std::array<std::uint8_t, 256> table{};
  for (auto& entry : table) entry = kInvalid;
  constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::uint8_t value = 0; value < 64; ++value) table[static_cast<unsigned char>(kAlphabet[value])] = value;
  return table;
}

constexpr std::array<std::uint8_t, 256> kDecodeTable = makeDecodeTable();

inline std::uint8_t sextet(char c) { return kDecodeTable[static_cast<unsigned char>(c)]; }

}  // namespace

std::optional<std::vector<std::uint8_t>> decodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  if (text.empty()) return std::vector<std::uint8_t>{};

  // The last group may hold the padding; every group before it is four alphabet bytes.
  std::size_t padding = 0;
  // The text has at least four characters here, so reading the last two is in range.
  if (text[text.size() - 1] == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;

  const std::size_t groups = text.size() / 4;
  // "QQ==" is one group with padding 2, giving 3 - 2 = 1 byte.
  std::vector<std::uint8_t> bytes(groups * 3 - padding);
  std::uint8_t* out = bytes.data();
  const char* in = text.data();

  std::uint8_t invalid = 0;
  for (std::size_t g = 0; g + 1 < groups; ++g, in += 4, out += 3) {
    const std::uint8_t a = sextet(in[0]), b = sextet(in[1]), c = sextet(in[2]), d = sextet(in[3]);
    invalid |= a | b | c | d;
    const std::uint32_t word = (std::uint32_t{a} << 18) | (std::uint32_t{b} << 12) | (std::uint32_t{c} << 6) | d;
    out[0] = static_cast<std::uint8_t>(word >> 16);
    out[1] = static_cast<std::uint8_t>(word >> 8);
    out[2] = static_cast<std::uint8_t>(word);
  }
  // Checked once after the loop; bytes written from invalid input are dropped with the vector.
  if (invalid & kInvalid) return std::nullopt;

  // The last group: 4 - padding alphabet bytes, then the padding.
  const std::size_t significant = 4 - padding;
  std::uint32_t word = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    // An '=' among the significant characters is invalid in the table, so "Q=Q=" is rejected.
    const std::uint8_t value = i < significant ? sextet(in[i]) : 0;
    if (value & kInvalid) return std::nullopt;
    word = (word << 6) | value;
  }
  // For "QQ==", Q is 16, so word is 0x410000 and the single byte is 0x41.
  for (std::size_t i = 0; i < 3 - padding; ++i) out[i] = static_cast<std::uint8_t>(word >> (16 - 8 * i));
  return bytes;
}

}  // namespace quistra
