// One word as the decoder helper sends it: the engine's own spelling and its time range.
#pragma once

#include <cstdint>
#include <string>

namespace velloran::engines {

// One entry of the engine's segmentation, with times already on the file's time line.
struct EngineWord {
  std::string text;  // as the engine spells it: "word", "word(2)", "<sil>", "[NOISE]"
  std::int64_t startMs = 0;
  std::int64_t endMs = 0;
};

}  // namespace velloran::engines
