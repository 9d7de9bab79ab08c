/*
 * Finds character boundaries in UTF-8 text and trims white space from its ends, using ICU. All
 * offsets are in bytes. Two private helpers step one code point forward or back and report
 * ill-formed bytes as a negative value, which the trimming loops take as a reason to stop. No
 * state is kept between calls: each boundary search opens its own ICU iterator.
 */
#include "text_recognition/characters.h"

#include <cstdint>
#include <memory>

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

namespace quistra {
namespace {

// The code point that starts at `offset`, or a negative value for an ill-formed
// sequence; advances offset past it.
UChar32 nextCodePoint(std::string_view text, std::size_t& offset) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int64_t>(text.size());
  std::int64_t i = static_cast<std::int64_t>(offset);
  UChar32 c;
  U8_NEXT(bytes, i, length, c);
  offset = static_cast<std::size_t>(i);
  return c;
}

// The code point that ends at `offset`, or a negative value; moves offset before it.
// A code point spans at most four bytes, so only those are looked at.
UChar32 previousCodePoint(std::string_view text, std::size_t& offset) {
  const std::size_t window = offset < 4 ? offset : 4;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data()) + (offset - window);
  std::int32_t i = static_cast<std::int32_t>(window);
  UChar32 c;
  U8_PREV(bytes, 0, i, c);
  // Moves back by the bytes consumed: with offset 10, window 4 and i ending at 1, the code point
  // took 3 bytes and offset becomes 7.
  offset -= window - static_cast<std::size_t>(i);
  return c;
}

struct BreakIteratorCloser {
  void operator()(UBreakIterator* iterator) const { ubrk_close(iterator); }
};
struct TextCloser {
  void operator()(UText* text) const { utext_close(text); }
};

}  // namespace

std::vector<std::size_t> characterBoundaries(std::string_view text) {
  std::vector<std::size_t> boundaries{0};
  if (text.empty()) return boundaries;

  UErrorCode status = U_ZERO_ERROR;
  // Declared before the iterator, so it is closed after the iterator that reads through it.
  std::unique_ptr<UText, TextCloser> utext(
      utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status));
  std::unique_ptr<UBreakIterator, BreakIteratorCloser> iterator(ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status));
  // Both opens share one status, and ICU calls do nothing once it holds a failure, so a single
  // check covers them.
  if (U_SUCCESS(status)) ubrk_setUText(iterator.get(), utext.get(), &status);
  if (U_FAILURE(status)) {
    // Without ICU's break data, fall back to one character per code point.
    for (std::size_t offset = 0; offset < text.size();) {
      nextCodePoint(text, offset);
      boundaries.push_back(offset);
    }
    return boundaries;
  }
  for (std::int32_t b = ubrk_next(iterator.get()); b != UBRK_DONE; b = ubrk_next(iterator.get())) {
    const auto offset = static_cast<std::size_t>(b);
    // Keeps the offsets strictly increasing and inside the text, which callers need to cut it into
    // non-empty pieces.
    if (offset > boundaries.back() && offset <= text.size()) boundaries.push_back(offset);
  }
  if (boundaries.back() != text.size()) boundaries.push_back(text.size());
  return boundaries;
}

bool isWhiteSpaceCharacter(std::string_view character) {
  if (character.empty()) return false;
  std::size_t offset = 0;
  // Only the first code point decides, so a space followed by a combining mark still counts as
  // white space.
  const UChar32 first = nextCodePoint(character, offset);
  return first >= 0 && u_isUWhiteSpace(first);
}

bool isWhitespaceOrNewline(char32_t codePoint) {
  // These are control characters, outside category Z, so the mask below would miss them.
  if ((codePoint >= 0x09 && codePoint <= 0x0D) || codePoint == 0x85) return true;
  // Rejects values beyond Unicode before the cast to ICU's signed type.
  if (codePoint > 0x10FFFF) return false;
  return (U_GET_GC_MASK(static_cast<UChar32>(codePoint)) & U_GC_Z_MASK) != 0;
}

std::string_view trimmingWhitespacesAndNewlines(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    const UChar32 c = nextCodePoint(text, next);
    if (c < 0 || !isWhitespaceOrNewline(static_cast<char32_t>(c))) break;
    begin = next;
  }
  std::size_t end = text.size();
  // Stops at begin, so a text of white space alone, already consumed by the first loop, gives an
  // empty view.
  while (end > begin) {
    std::size_t previous = end;
    const UChar32 c = previousCodePoint(text, previous);
    // The step back must not cross begin into bytes the first loop has passed.
    if (c < 0 || previous < begin || !isWhitespaceOrNewline(static_cast<char32_t>(c))) break;
    end = previous;
  }
  return text.substr(begin, end - begin);
}

}  // namespace quistra
