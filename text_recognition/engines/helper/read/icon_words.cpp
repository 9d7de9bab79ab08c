#include "text_recognition/engines/helper/read/icon_words.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace quistra::engines {
namespace {

// The signs the engine reads icons as, in UTF-8.
// The degree sign is not among them: a "°" opening a line ("° Celsius") is text.
constexpr std::array<std::string_view, 10> kIconSigns = {"@", "©", "®", "¢", "™", "¥", "§", "«", "»", "¤"};

}  // namespace

bool mayBeZero(std::string_view text, const PixelBox& box) {
  if (text != "©" && text != "@" && text != "®") return false;
  const int width = box.right - box.left, height = box.bottom - box.top;
  return width > 0 && width <= kZeroWidthShare * height;
}

std::vector<bool> readZeros(std::vector<WordReading>& words) {
  const auto holdsDigit = [](const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  std::vector<bool> zeros(words.size(), false);
  for (std::size_t i = 1; i + 1 < words.size(); ++i) {
    if (mayBeZero(words[i].text, words[i].box) && holdsDigit(words[i - 1].text) && holdsDigit(words[i + 1].text)) {
      words[i].text.assign(1, '0');
      zeros[i] = true;
    }
  }
  return zeros;
}

bool isIconWord(std::string_view text, float confidence, const PixelBox& box) {
  constexpr std::array<std::string_view, 7> kRoundReadings = {"O", "o", "0", "Q", "@", "©", "®"};
  const int width = box.right - box.left, height = box.bottom - box.top;
  if (std::find(kRoundReadings.begin(), kRoundReadings.end(), text) != kRoundReadings.end() &&
      std::min(width, height) >= kLeastIconSide &&
      std::abs(width - height) <= kSquareTolerance * std::max(width, height)) {
    return true;
  }
  if (text.empty() || confidence >= kIconConfidence) return false;
  while (!text.empty()) {
    bool matched = false;
    for (const std::string_view sign : kIconSigns) {
      if (text.substr(0, sign.size()) == sign) {
        text.remove_prefix(sign.size());
        matched = true;
        break;
      }
    }
    if (!matched) return false;
  }
  return true;
}

namespace {

// One or two characters (UTF-8), none of them a letter or a digit in ASCII, nor any
// letter of another script (a lead byte of two or more bytes is taken for a sign only
// among the signs the engine reads icons as, or punctuation of U+2000 to U+2BFF).
bool isSignOrTwo(std::string_view text) {
  int characters = 0;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : 4;
    if (i + length > text.size()) return false;
    if (length == 1) {
      if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c <= ' ') return false;
    } else {
      const std::string_view character = text.substr(i, length);
      const bool iconSign = std::find(kIconSigns.begin(), kIconSigns.end(), character) != kIconSigns.end();
      // U+2000 to U+2BFF: punctuation, arrows, shapes, dingbats (E2 80 80 to E2 AF BF).
      const bool symbolBlock = length == 3 && c == 0xe2 && static_cast<unsigned char>(text[i + 1]) <= 0xaf;
      if (!iconSign && !symbolBlock) return false;
    }
    i += length;
    ++characters;
  }
  return characters >= 1 && characters <= 2;
}

}  // namespace

PageReading withoutLeadingIcons(PageReading reading) {
  for (LineReading& line : reading.lines) {
    if (line.words.size() < 2) continue;
    const PixelBox& first = line.words[0].box;
    const PixelBox& next = line.words[1].box;
    const int height = next.bottom - next.top;
    if (height <= 0 || !isSignOrTwo(line.words[0].text)) continue;
    const int gap = next.left - first.right;
    // A gap of a space on the line: the sign's gap about as wide as one of the others.
    const auto spaceWide = [&] {
      for (std::size_t i = 2; i < line.words.size(); ++i) {
        const int other = line.words[i].box.left - line.words[i - 1].box.right;
        if (kSameSpace * other >= gap && other <= kSameSpace * gap) return true;
      }
      return false;
    };
    if (gap >= kIconGap * height || (gap >= kLoneIconGap * height && !spaceWide())) {
      line.words.erase(line.words.begin());
    }
  }
  return reading;
}

}  // namespace quistra::engines
