// The JSON form of Velloran's documents.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <ostream>
#include <string>

#include "transcription/json_writer.h"
#include "tests/support/memory_file.h"
#include "named_cases.h"

namespace velloran::testing {
namespace {

using velloran::testing::PrintTo;  // cases print as their names

// The text is a `std::string` because one case contains a zero byte, at which a plain C string
// would end.
struct TextCase {
  const char* name;
  std::string text;
  std::string json;  // the text as a JSON string, quotes left out
};

class JSONText : public ::testing::TestWithParam<TextCase> {};

// Escaping is tested through a whole error document, so the text is the only part that varies
// between cases.
TEST_P(JSONText, IsEscapedExactly) {
  EXPECT_EQ(jsonDocument(ErrorDocument{GetParam().text}), "{\"error\":\"" + GetParam().json + "\"}\n");
}

// A sequence that starts well but breaks off, such as E2 82 before "b", becomes one replacement
// character. Bytes that cannot form a valid start, such as C0 AF or the surrogate ED A0 80, become
// one each, so two and three. Literals are split before "b" because a hex escape would otherwise
// take it as another digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, JSONText,
    ::testing::Values(
        TextCase{"Plain", "Hello", "Hello"},
        TextCase{"Slash", "/tmp/a b/c.wav", "\\/tmp\\/a b\\/c.wav"},
        TextCase{"QuoteAndBackslash", "say \"hi\" \\o/", "say \\\"hi\\\" \\\\o\\/"},
        TextCase{"TwoCharacterEscapes", "\n\r\t\b\f", "\\n\\r\\t\\b\\f"},
        TextCase{"SixCharacterEscapes", std::string("\x00\x01\x0B\x1B\x1F", 5), "\\u0000\\u0001\\u000b\\u001b\\u001f"},
        TextCase{"SpaceAndDeleteRaw", " \x7F", " \x7F"},
        TextCase{"NonAsciiRaw", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        TextCase{"LineSeparatorRaw", "\xE2\x80\xA8\xE2\x80\xA9", "\xE2\x80\xA8\xE2\x80\xA9"},
        TextCase{"InvalidByteReplaced", "a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        TextCase{"TruncatedSequenceIsOneReplacement", "a\xE2\x82" "b", "a\xEF\xBF\xBD" "b"},
        TextCase{"EachInvalidByteReplaced", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        TextCase{"SurrogateReplaced", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        TextCase{"TruncatedAtEnd", "ok\xF0\x9F\x98", "ok\xEF\xBF\xBD"}),
    [](const auto& info) { return std::string(info.param.name); });

// A missing reason leaves its key out altogether instead of writing null.
TEST(JSONDocument, StatusWithoutReasonHasFiveMembers) {
  EXPECT_EQ(jsonDocument(SpeechStatusPayload{true, true, false, "de-DE", "downloading", std::nullopt}),
            R"({"assetStatus":"downloading","available":true,"installed":false,"locale":"de-DE","supported":true})"
            "\n");
}

// A reason that is present but empty differs from a missing one, so its key is written with an
// empty string.
TEST(JSONDocument, PresentEmptyReasonIsWritten) {
  EXPECT_EQ(jsonDocument(SpeechStatusPayload{false, true, true, "", "", ""}),
            R"({"assetStatus":"","available":false,"installed":true,"locale":"","reason":"","supported":true})"
            "\n");
}

TEST(JSONDocument, TranscriptionKeysSortedAtEveryLevelWithEmptyArrays) {
  // The times reach both ends of the signed 64-bit range and must come out in full digits. The
  // lowest is written as a subtraction because its magnitude alone does not fit the type. Keys are
  // sorted, while segments and tokens keep the order given.
  const SpeechTranscriptionPayload payload{
      "a b", {{"a", -5, 0, {}}, {"b", 10, 9223372036854775807, {{"b", -9223372036854775807 - 1, 3}}}}};
  EXPECT_EQ(jsonDocument(payload),
            R"({"segments":[{"endMs":0,"startMs":-5,"text":"a","tokens":[]},)"
            R"({"endMs":9223372036854775807,"startMs":10,"text":"b","tokens":[)"
            R"({"endMs":3,"startMs":-9223372036854775808,"text":"b"}]}],"text":"a b"})"
            "\n");
}

TEST(JSONDocument, EmptyTranscription) {
  EXPECT_EQ(jsonDocument(SpeechTranscriptionPayload{}), "{\"segments\":[],\"text\":\"\"}\n");
}

TEST(WriteJSON, WritesTheWholeDocumentInOneWrite) {
  // A sequenced-packet socket keeps the boundary of every write: one write, one packet.
  int sockets[2];
  // Non-blocking, so that the last `recv`, which expects nothing, returns -1 at once instead of
  // hanging the test.
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK, 0, sockets), 0);
  SpeechTranscriptionPayload payload;
  // Two hundred segments make a document of well over 10,000 bytes, long enough for a writer that
  // works in small pieces to show more than one packet.
  for (int i = 0; i < 200; ++i) payload.segments.push_back({"segment / " + std::to_string(i), i, i + 1, {{"t", i, i}}});
  payload.text = "many";
  writeJSON(payload, sockets[0]);
  const std::string expected = jsonDocument(payload);
  // The buffer has 100 bytes to spare, because `recv` cuts a packet to the buffer and a document
  // slightly too long would otherwise look right.
  std::string packet(expected.size() + 100, '\0');
  const ssize_t got = ::recv(sockets[1], packet.data(), packet.size(), 0);
  // One `recv` returns one packet at most, so a document split over two writes would come up short
  // here.
  ASSERT_EQ(got, static_cast<ssize_t>(expected.size()));
  packet.resize(static_cast<std::size_t>(got));
  EXPECT_EQ(packet, expected);
  char extra;
  EXPECT_EQ(::recv(sockets[1], &extra, 1, 0), -1);  // nothing after the one packet
  ::close(sockets[0]);
  ::close(sockets[1]);
}

// The line feed inside the text is escaped to \n, so the only raw one is the document's last byte.
TEST(WriteJSON, EndsWithExactlyOneLineFeedAndNothingBefore) {
  support::MemoryFile file;
  writeJSON(ErrorDocument{"x\n"}, file.descriptor());
  EXPECT_EQ(file.contents(), "{\"error\":\"x\\n\"}\n");
}

}  // namespace
}  // namespace velloran::testing
