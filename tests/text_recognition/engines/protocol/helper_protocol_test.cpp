// The helper's messages: what one end writes the other reads back; and what Quistra,
// which trusts nothing the helper sends, refuses: every cut of a message, another
// message's kind or magic, counts the bytes cannot hold, bytes left over.
#include "text_recognition/engines/protocol/helper_protocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace quistra::testing {
namespace {

using namespace quistra::engines;
using Bytes = std::vector<std::uint8_t>;

PageReading samplePage() {
  PageReading page;
  page.width = 1440;
  page.height = 20000;
  page.lines.push_back(LineReading{96.5f, {{"Café", {10, 19900, 60, 19930}}, {"crème", {70, 19900, 130, 19930}}}});
  page.lines.push_back(LineReading{0, {}});
  page.lines.push_back(LineReading{-1, {{"", {-5, -6, -7, -8}}, {std::string("a\0b", 3), {1, 2, 3, 4}}}});
  return page;
}

bool samePage(const PageReading& a, const PageReading& b) {
  if (a.width != b.width || a.height != b.height || a.lines.size() != b.lines.size()) return false;
  for (std::size_t i = 0; i < a.lines.size(); ++i) {
    if (a.lines[i].confidence != b.lines[i].confidence || a.lines[i].words.size() != b.lines[i].words.size()) return false;
    for (std::size_t j = 0; j < a.lines[i].words.size(); ++j) {
      if (a.lines[i].words[j].text != b.lines[i].words[j].text || a.lines[i].words[j].box != b.lines[i].words[j].box) {
        return false;
      }
    }
  }
  return true;
}

TEST(HelperProtocol, EachMessageReadsBackAsWritten) {
  const Bytes page = pageMessage(samplePage());
  const auto read = parsePageMessage(page);
  ASSERT_TRUE(read && *read);
  EXPECT_TRUE(samePage(**read, samplePage()));
  const auto failed = parsePageMessage(pageMessage(std::nullopt));
  ASSERT_TRUE(failed);
  EXPECT_FALSE(*failed);

  for (const Decoding& d : {Decoding{true, 32767, 1}, Decoding{false, 0, 0}}) {
    EXPECT_EQ(parseDecodingMessage(decodingMessage(d)), d);
  }
  for (const RecognitionSettings& s : {RecognitionSettings{RecognitionLevel::accurate, true},
                                       RecognitionSettings{RecognitionLevel::fast, false}}) {
    const auto back = parseReadingMessage(readingMessage(s));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->recognitionLevel, s.recognitionLevel);
    EXPECT_EQ(back->usesLanguageCorrection, s.usesLanguageCorrection);
  }
  Bytes image = imageMessagePrefix();
  const std::string file = "\x89PNG\r\n\x1a\n";
  image.insert(image.end(), file.begin(), file.end());
  const auto bytes = parseImageMessage(image);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::string(bytes->begin(), bytes->end()), file);

  const Bytes header = frameHeader(std::uint64_t{1} << 40);
  ASSERT_EQ(header.size(), kFrameHeaderSize);
  EXPECT_EQ(payloadSizeOf(std::span<const std::uint8_t, kFrameHeaderSize>(header.data(), kFrameHeaderSize)),
            std::uint64_t{1} << 40);
}

TEST(HelperProtocol, QuistraRefusesWhatIsNotWhole) {
  const Bytes page = pageMessage(samplePage());
  // Every cut, and one byte more.
  for (std::size_t size = 0; size < page.size(); ++size) {
    EXPECT_FALSE(parsePageMessage(std::span<const std::uint8_t>(page.data(), size))) << "cut at " << size;
  }
  Bytes longer = page;
  longer.push_back(0);
  EXPECT_FALSE(parsePageMessage(longer));

  // Another protocol, another kind of message, a flag that is not one.
  Bytes otherMagic = page;
  otherMagic[0] ^= 1;
  EXPECT_FALSE(parsePageMessage(otherMagic));
  EXPECT_FALSE(parsePageMessage(decodingMessage({true, 1, 1})));
  EXPECT_FALSE(parseDecodingMessage(pageMessage(std::nullopt)));
  Bytes twoFlag = pageMessage(std::nullopt);
  twoFlag.back() = 2;
  EXPECT_FALSE(parsePageMessage(twoFlag));

  // Counts that the bytes cannot hold are refused before anything is made of them.
  Bytes manyLines = pageMessage(samplePage());
  const std::uint32_t lines = 0xffffffff;
  std::memcpy(manyLines.data() + 4 + 1 + 1 + 4 + 4, &lines, sizeof lines);
  EXPECT_FALSE(parsePageMessage(manyLines));
  Bytes longText = pageMessage(samplePage());
  const std::uint32_t textSize = 0x7fffffff;  // the first word's text
  std::memcpy(longText.data() + 4 + 1 + 1 + 4 + 4 + 4 + 4 + 4 + 16, &textSize, sizeof textSize);
  EXPECT_FALSE(parsePageMessage(longText));

  // An image needs a size.
  EXPECT_FALSE(parseDecodingMessage(decodingMessage({true, 0, 10})));
  EXPECT_FALSE(parseDecodingMessage(decodingMessage({true, 10, -1})));
}

}  // namespace
}  // namespace quistra::testing
