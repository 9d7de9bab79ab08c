// One word as the decoder helper sends it: the engine's own spelling, its time range, and
// what the engine's language model says of a sentence ending around it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace velloran::engines {

// The language model's odds of a sentence boundary around a word, as the decoder helper
// reads them from the n-gram model its decoder loaded: log10 probabilities in thousandths
// (-1500: a probability of 10^-1.5), the model's own, before any weight the search adds.
// The history is the words before it in the same chunk only (up to the model's order), so
// that the figures depend on the chunk alone, never on which worker decoded the chunk
// before it; a chunk's first word has none.
struct SentenceOdds {
  std::int32_t endAfter = 0;  // log P(</s> | this word, the words before it)
  std::int32_t startHere = 0;  // log P(this word | <s>): a sentence opens with it
  std::int32_t goOn = 0;       // log P(this word | the words before it); the first: log P(word)

  friend bool operator==(const SentenceOdds&, const SentenceOdds&) = default;
};

// The lowest figure sent: a word the model does not know, or an end it never saw.
inline constexpr std::int32_t kLeastOdds = -20000;

// One entry of the engine's segmentation, with times already on the file's time line.
struct EngineWord {
  EngineWord() = default;
  EngineWord(std::string text, std::int64_t startMs, std::int64_t endMs, SentenceOdds odds = {})
      : text(std::move(text)), startMs(startMs), endMs(endMs), odds(odds) {}

  std::string text;  // as the engine spells it: "word", "word(2)", "<sil>", "[NOISE]"
  std::int64_t startMs = 0;
  std::int64_t endMs = 0;
  SentenceOdds odds;  // all 0 for a marker ("<sil>", "[NOISE]")
};

}  // namespace velloran::engines
