#include "text_recognition/engines/icon_words.h"

#include <array>

namespace quistra::engines {
namespace {

// The signs the engine reads icons as, in UTF-8.
// The degree sign is not among them: a "°" opening a line ("° Celsius") is text.
constexpr std::array<std::string_view, 10> kIconSigns = {"@", "©", "®", "¢", "™", "¥", "§", "«", "»", "¤"};

}  // namespace

bool isIconWord(std::string_view text, float confidence) {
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

}  // namespace quistra::engines
