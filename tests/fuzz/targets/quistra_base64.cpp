// Quistra's strict base64 decoder against the reference decoder: for every text, the same
// bytes, or both reject. The rules are the decoder's documented ones: padding required,
// left-over bits ignored.
#include <cstdint>
#include <string_view>

#include "json_checks.h"
#include "reference_base64.h"
#include "text_recognition/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto decoded = quistra::decodeBase64(text);
  auto expected = support::referenceBase64Decode(text, {.requirePadding = true, .rejectNonZeroTrailingBits = false});
  if (decoded.has_value() != expected.has_value()) {
    support::fuzzFailure(decoded ? "accepted a text the reference rejects" : "rejected a text the reference accepts",
                        text);
  }
  if (decoded && *decoded != *expected) support::fuzzFailure("decoded bytes differ from the reference's", text);
  return 0;
}
