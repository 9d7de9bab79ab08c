/*
 * Filters markers and pronunciation suffixes out of the decoder's entries and joins what is left
 * into one final result. utteranceResult puts each entry through spokenWord, skips those that come
 * back empty, and takes the start of the range from the first word kept.
 */
#include "transcription/engines/host/result/recognized_words.h"

#include <algorithm>

namespace velloran::engines {
namespace {

CMTime milliseconds(std::int64_t ms) { return CMTime{ms, kResultTimescale, kCMTimeFlags_Valid, 0}; }

CMTimeRange spanOf(std::int64_t startMs, std::int64_t endMs) {
  return CMTimeRange{milliseconds(startMs), milliseconds(std::max<std::int64_t>(0, endMs - startMs))};
}

bool isMarker(const std::string& text) {
  if (text.empty()) return true;
  const char first = text.front();
  const char last = text.back();
  // The size test keeps "+++" from matching, where the opening and closing pairs would overlap.
  return (first == '<' && last == '>') || (first == '[' && last == ']') ||
         (text.size() >= 4 && text.compare(0, 2, "++") == 0 && text.compare(text.size() - 2, 2, "++") == 0);
}

}  // namespace

std::string spokenWord(const std::string& engineText) {
  if (isMarker(engineText)) return "";
  std::string word = engineText;
  if (word.back() == ')') {
    const std::size_t open = word.rfind('(');
    // Something must precede the bracket and at least one digit must be inside: "read(2)" has open
    // = 4 and size 7 and is cut to "read", while "read()" and "(2)" stay whole.
    if (open != std::string::npos && open > 0 && open + 2 < word.size() &&
        std::all_of(word.begin() + static_cast<std::ptrdiff_t>(open) + 1, word.end() - 1,
                    [](char c) { return c >= '0' && c <= '9'; })) {
      word.resize(open);
    }
  }
  return word;
}

std::optional<SpeechTranscriberResult> utteranceResult(const std::vector<EngineWord>& words) {
  SpeechTranscriberResult result;
  result.isFinal = true;
  std::optional<std::int64_t> start;
  std::int64_t end = 0;
  for (const EngineWord& entry : words) {
    const std::string word = spokenWord(entry.text);
    if (word.empty()) continue;
    std::string& text = result.text.characters;
    // Taken before the space goes in, so "press three" has runs 0 to 5 and 5 to 11.
    const std::size_t begin = text.size();
    if (!text.empty()) text += ' ';
    text += word;
    result.text.runs.push_back({begin, text.size(), spanOf(entry.startMs, entry.endMs)});
    if (!start) start = entry.startMs;
    end = std::max(end, entry.endMs);
  }
  if (!start) return std::nullopt;
  result.range = spanOf(*start, std::max(end, *start));
  return result;
}

}  // namespace velloran::engines
