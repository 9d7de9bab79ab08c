#include "text_recognition/engines/helper/tidy/misread_zeros.h"

namespace quistra::engines {
namespace {

bool isSmallLetter(char c) { return c >= 'a' && c <= 'z'; }
// In ASCII; a byte of a character outside it is taken for a letter (an accented letter
// after the O: the O opens a part of a word).
bool isLetter(char c) {
  return isSmallLetter(c) || (c >= 'A' && c <= 'Z') || (static_cast<unsigned char>(c) & 0x80) != 0;
}

}  // namespace

std::string withZerosAfterSmallLetters(std::string text) {
  for (std::size_t i = 1; i < text.size(); ++i) {
    // Two small letters before it: a chemical formula's oxide (CaO, KMnO4) keeps its O.
    if (text[i] == 'O' && i >= 2 && isSmallLetter(text[i - 1]) && isSmallLetter(text[i - 2]) &&
        (i + 1 == text.size() || !isLetter(text[i + 1]))) {
      text[i] = '0';
    }
  }
  return text;
}

PageReading withMisreadZerosRead(PageReading reading) {
  for (LineReading& line : reading.lines) {
    for (WordReading& word : line.words) word.text = withZerosAfterSmallLetters(std::move(word.text));
  }
  return reading;
}

}  // namespace quistra::engines
