/*
 * Turns a recognized line into text items by cutting its first candidate at white space and asking
 * that candidate for a box per word. If no word yields an item, the whole trimmed line stands in
 * with the line's own box.
 */
#include "text_recognition/items.h"

#include <optional>
#include <string>

#include "text_recognition/characters.h"
#include "text_recognition/text_box.h"

namespace quistra {
namespace {

// The box query's answer, with a failure taken as no box.
std::optional<CGRect> boxOfRange(const RecognizedCandidate& candidate, CharacterRange range) {
  // An empty std::function would throw bad_function_call, which the handler below does not catch.
  if (!candidate.boundingBox) return std::nullopt;
  try {
    return candidate.boundingBox(range);
  } catch (const BoxQueryError&) {
    return std::nullopt;
  }
}

}  // namespace

// Walks neighbouring boundaries, keeping the start of the open word in wordStart. White space
// closes the word, and a run of it adds no empty range: "ab  cd" gives [0, 2) and [4, 6).
std::vector<CharacterRange> wordRanges(std::string_view text) {
  std::vector<CharacterRange> ranges;
  const std::vector<std::size_t> boundaries = characterBoundaries(text);
  constexpr std::size_t kAbsent = std::string_view::npos;
  std::size_t wordStart = kAbsent;
  for (std::size_t i = 0; i + 1 < boundaries.size(); ++i) {
    const std::size_t position = boundaries[i];
    const std::string_view character = text.substr(position, boundaries[i + 1] - position);
    if (isWhiteSpaceCharacter(character)) {
      if (wordStart != kAbsent) ranges.push_back({wordStart, position});
      wordStart = kAbsent;
    } else if (wordStart == kAbsent) {
      wordStart = position;
    }
  }
  // A word that reaches the end of the text has no white space after it to close it.
  if (wordStart != kAbsent) ranges.push_back({wordStart, text.size()});
  return ranges;
}

std::vector<TextItem> recognizedItems(const RecognizedLine& line) {
  if (line.candidates.empty()) return {};
  const RecognizedCandidate& candidate = line.candidates.front();
  const std::string_view text = candidate.string;
  const std::string_view trimmed = trimmingWhitespacesAndNewlines(text);
  if (trimmed.empty()) return {};

  std::vector<TextItem> items;
  for (const CharacterRange& range : wordRanges(text)) {
    // The query takes offsets into the untrimmed candidate string, so the ranges are cut from
    // text, not from trimmed.
    const std::optional<CGRect> rect = boxOfRange(candidate, range);
    if (!rect) continue;
    const std::string_view word = trimmingWhitespacesAndNewlines(text.substr(range.begin, range.end - range.begin));
    if (word.empty()) continue;
    items.push_back({std::string(word), candidate.confidence, makeTextBox(*rect)});
  }
  if (!items.empty()) return items;
  return {{std::string(trimmed), candidate.confidence, makeTextBox(line.boundingBox)}};
}

}  // namespace quistra
