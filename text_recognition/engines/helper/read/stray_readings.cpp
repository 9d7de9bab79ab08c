/*
 * Drops words the engine made out of marks that are not text, and mends a misread comma in tiny
 * print. withoutStrayReadings takes each line in two passes: isStrayReading judges a word by its
 * characters, box, place and confidence, then the mean confidence of the words left decides
 * whether isUnsureTinyReading drops more. Heights are measured against letters.height, so where
 * that is unknown the page comes back as it was.
 */
#include "text_recognition/engines/helper/read/stray_readings.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

#include "text_recognition/engines/helper/read/characters.h"

namespace quistra::engines {
namespace {

// The characters of a UTF-8 text; an invalid or cut sequence ends it.
struct Characters {
  int all = 0;
  int lettersOrDigits = 0;  // ASCII ones, and every character beyond U+2BFF
  int digits = 0;
  bool signsOnly = true;    // ASCII punctuation, U+0080 to U+00BF, U+2000 to U+2BFF
  bool flatOnly = true;     // - _ = ~ and the dashes U+2012 to U+2015
  bool rareSign = false;    // ¢ ¤ ¥ § © ® ° ™
};

// The two "only" flags start true and each character can only clear them, so a text that yields no
// character keeps both.
Characters charactersOf(std::string_view text) {
  Characters c;
  forEachCharacter(text, [&c](unsigned code) {
    ++c.all;
    const bool asciiAlnum = (code >= '0' && code <= '9') || (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z');
    const bool sign = (code > ' ' && code < 0x7f && !asciiAlnum) || (code >= 0x80 && code <= 0xbf) ||
                      (code >= 0x2000 && code <= 0x2bff);
    // A character from U+00C0 to U+1FFF (an accented or Cyrillic letter) is neither counted here
    // nor a sign: it raises `all` and clears signsOnly, and a word of such letters alone never
    // meets the speck test.
    if (asciiAlnum || code > 0x2bff) ++c.lettersOrDigits;
    if (code >= '0' && code <= '9') ++c.digits;
    c.signsOnly = c.signsOnly && sign;
    c.flatOnly = c.flatOnly && (code == '-' || code == '_' || code == '=' || code == '~' || (code >= 0x2012 && code <= 0x2015));
    c.rareSign = c.rareSign || code == 0xa2 || code == 0xa4 || code == 0xa5 || code == 0xa7 || code == 0xa9 ||
                 code == 0xae || code == 0xb0 || code == 0x2122;
    return true;
  });
  return c;
}

}  // namespace

bool isStrayReading(const WordReading& word, std::size_t index, std::size_t lineWords, const PageLetters& letters) {
  if (letters.height <= 0 || word.text.empty()) return false;
  const Characters c = charactersOf(word.text);
  const int width = word.box.right - word.box.left, height = word.box.bottom - word.box.top;
  const double letter = letters.height;
  const bool square =
      std::min(width, height) > 0 && std::abs(width - height) <= kIconSquareTolerance * std::max(width, height);
  // The one test that ignores confidence, since an icon alone on its line may be rated high; a
  // digit exempts the word.
  if (lineWords == 1 && c.all <= 2 && c.digits == 0 && square && height >= kLoneIconHeight * letter) return true;
  if (index == 0 && word.confidence < kIconSquareConfidence && c.signsOnly && c.all <= 2 && word.text != "#" && square &&
      height >= kIconLeastHeight * letter) {
    return true;
  }
  // Of three characters, "the" passes this test with three letters, while "a.b" has two and goes.
  if (letters.tiny && word.confidence < kLeastTinyFragmentConfidence && c.all <= 3 && c.lettersOrDigits <= 2) return true;
  // Signs only, but flat ones: a "#" as unsure as a word, anything else a little surer.
  if (c.signsOnly && !c.flatOnly && word.confidence < (word.text == "#" ? kUnsureConfidence : kUnsureSignsConfidence)) {
    return true;
  }
  // The signs above have limits of their own, so this return must stay below them; the tests after
  // it see only unsure words.
  if (word.confidence >= kUnsureConfidence) return false;
  if (c.lettersOrDigits > 0 && height < kSpeckHeight * letter) return true;
  // A dash or underscore is wider than tall, so a tall box around one holds some other mark.
  if (c.flatOnly && height > width && height >= kTallSignHeight * letter) return true;
  return c.rareSign;
}

// The plain mean: 90, 80 and 10 give 60, but 85 once the 10 is left out.
float wordsRating(const std::vector<WordReading>& words) {
  if (words.empty()) return 0.0f;
  float sum = 0.0f;
  for (const WordReading& word : words) sum += word.confidence;
  return sum / static_cast<float>(words.size());
}

bool isUnsureTinyReading(const WordReading& word, float lineConfidence, const PageLetters& letters) {
  return letters.height > 0 && letters.tiny && word.confidence < kUnsureConfidence && lineConfidence < kUnsureConfidence;
}

// Changes just a single comma between two small ASCII letters: "example,com" becomes
// "example.com", while "1,000", "a,b,c" and "word," stay. The position checks also keep both
// neighbours inside the string.
std::string withPeriodBetweenLetters(std::string word) {
  const std::size_t comma = word.find(',');
  if (comma == std::string::npos || comma == 0 || comma + 1 >= word.size() ||
      word.find(',', comma + 1) != std::string::npos) {
    return word;
  }
  const auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
  if (lower(word[comma - 1]) && lower(word[comma + 1])) word[comma] = '.';
  return word;
}

PageReading withoutStrayReadings(PageReading reading, const PageLetters& letters) {
  if (letters.height <= 0) return reading;
  for (LineReading& line : reading.lines) {
    std::vector<WordReading> kept;
    kept.reserve(line.words.size());
    for (std::size_t i = 0; i < line.words.size(); ++i) {
      // Index and count are those of the line as read: dropping its first word makes no other word
      // first or alone.
      if (isStrayReading(line.words[i], i, line.words.size(), letters)) continue;
      if (letters.tiny) line.words[i].text = withPeriodBetweenLetters(std::move(line.words[i].text));
      kept.push_back(std::move(line.words[i]));
    }
    // The line's rating without what is not text: an icon read as a sign and rated 10
    // (left out before, as the engine read it) must not make its words unsure.
    const float rating = wordsRating(kept);
    // The rating is fixed before this pass, so words dropped here do not shift it for the rest.
    std::erase_if(kept, [&](const WordReading& word) { return isUnsureTinyReading(word, rating, letters); });
    line.words = std::move(kept);
  }
  std::erase_if(reading.lines, [](const LineReading& line) { return line.words.empty(); });
  return reading;
}

}  // namespace quistra::engines
