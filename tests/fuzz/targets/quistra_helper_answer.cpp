// What Quistra makes of any bytes its engine helper sends back (a helper that an image
// took over could send anything): the decoding and the page answers parsed without
// trusting a count, and the lines made of a page with their box queries.
//
// Checks: a message that parses writes back to the same bytes (nothing was made up or
// skipped); every line made has one candidate, a non-empty string without a space at
// either end; its box query answers nothing for a range past the string or of no
// characters, and finite rectangles otherwise; every line box is finite.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "text_recognition/engines/protocol/helper_protocol.h"
#include "text_recognition/engines/host/recognized_lines.h"

namespace {

void check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "FINDING: %s\n", what);
  std::abort();
}

bool finite(const quistra::CGRect& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quistra::engines;
  const std::span<const std::uint8_t> bytes(data, size);
  const std::vector<std::uint8_t> original(bytes.begin(), bytes.end());
  if (const auto decoding = parseDecodingMessage(bytes)) {
    check(decodingMessage(*decoding) == original, "a decoding answer does not write back to its bytes");
  }
  const auto page = parsePageMessage(bytes);
  if (!page) return 0;
  check(pageMessage(*page) == original, "a page answer does not write back to its bytes");
  if (!*page) return 0;
  for (const quistra::RecognizedLine& line : recognizedLines(**page)) {
    check(finite(line.boundingBox), "a line box that is not finite");
    check(line.candidates.size() == 1, "a line without its one candidate");
    const quistra::RecognizedCandidate& candidate = line.candidates.front();
    const std::string& text = candidate.string;
    check(!text.empty() && text.front() != ' ' && text.back() != ' ', "a line string empty or with spaces at an end");
    check(!candidate.boundingBox({text.size(), text.size() + 1}), "a box for a range past the string");
    check(!candidate.boundingBox({1, 1}), "a box for no characters");
    for (std::size_t begin = 0; begin < text.size(); begin += 1 + text.size() / 7) {
      if (const auto box = candidate.boundingBox({begin, text.size()})) check(finite(*box), "a box that is not finite");
    }
  }
  return 0;
}
