/*
 * Checks the JSON text made from recognized items, first against exact documents, then by parsing
 * it back with simdjson. Encoding is all or nothing: one item with a non-finite confidence or text
 * that is not UTF-8 turns the whole answer into the empty response. The last test sends a response
 * through emitJSON to a temporary file and expects the same bytes that encodeResponse returns.
 */
#include "text_recognition/json_writer.h"

#include <gtest/gtest.h>
#include <simdjson.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <unistd.h>

namespace quistra::testing {
namespace {

TextItem hello() { return {"Hello", 0.5f, {0.1, 0.75, 0.3, 0.05}}; }

TEST(EncodeResponse, DocumentsByteForByte) {
  struct Case {
    std::vector<TextItem> items;
    std::string json;
  };
  // Numbers take their shortest form at the width of their field: the float 0.1f is written 0.1,
  // not the longer digits it has as a double, while the double sum 0.1 + 0.2 keeps all of
  // 0.30000000000000004. A slash is escaped, but byte 0x7f is written raw.
  const Case cases[] = {
      {{}, R"({"items":[]})"},
      {{hello()},
       R"({"items":[{"text":"Hello","confidence":0.5,"box":{"x":0.1,"y":0.75,"width":0.3,"height":0.05}}]})"},
      {{hello(), {"w\xc3\xb6rld", 1, {0, 1, 0.09999999999999998, 1}}},
       R"({"items":[{"text":"Hello","confidence":0.5,"box":{"x":0.1,"y":0.75,"width":0.3,"height":0.05}},)"
       "{\"text\":\"w\xc3\xb6rld\",\"confidence\":1,\"box\":{\"x\":0,\"y\":1,\"width\":0.09999999999999998,\"height\":1}}]}"},
      {{{"a/b \"q\" \\ \t\n\r\b\f\x01\x1f\x7f", 0.1f, {}}},
       R"({"items":[{"text":"a\/b \"q\" \\ \t\n\r\b\f\u0001\u001f)" "\x7f" R"(","confidence":0.1,"box":{"x":0,"y":0,"width":0,"height":0}}]})"},
      {{{"x", 0.3f, {1e-7, 0.1 + 0.2, 1.0 / 3, 5e-324}}},
       R"({"items":[{"text":"x","confidence":0.3,"box":{"x":1e-07,"y":0.30000000000000004,"width":0.3333333333333333,"height":5e-324}}]})"},
  };
  for (const Case& c : cases) EXPECT_EQ(encodeResponse({c.items}), c.json);
}

TEST(EncodeResponse, NonAsciiTextIsWrittenAsItsOwnBytes) {
  const std::string text = "caf\xc3\xa9 \xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x98\x80 e\xcc\x81 \xe2\x80\xa8";
  const std::string json = encodeResponse({{{text, 1, {}}}});
  EXPECT_NE(json.find(text), std::string::npos);
  EXPECT_EQ(json.find("\\u"), std::string::npos);
}

TEST(EncodeResponse, AnyNonFiniteConfidenceGivesTheEmptyResponse) {
  // The bad item sits between two good ones, so neither those before it nor those after it may
  // survive.
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity()}) {
    EXPECT_EQ(encodeResponse({{hello(), {"bad", bad, {}}, hello()}}), R"({"items":[]})");
  }
}

TEST(EncodeResponse, TextThatIsNotUtf8GivesTheEmptyResponse) {
  // In turn: a byte UTF-8 never uses, a sequence cut short, an encoded surrogate and an overlong
  // slash.
  for (const char* bad : {"\xff", "ab\xc3", "\xed\xa0\x80", "\xc0\xaf"})
    EXPECT_EQ(encodeResponse({{hello(), {bad, 1, {}}}}), R"({"items":[]})") << bad;
}

TEST(EncodeResponse, ReadsBackExactlyAtEachFieldsWidth) {
  // The fixed seed gives the same values on each run, so a failure can be repeated.
  std::mt19937_64 random(5);
  std::vector<TextItem> items;
  std::string text;
  // The text grows by one character per item, and 300 rounds take it through codes 1 to 127 at
  // least twice; code 0 is replaced by 'z'.
  for (int i = 0; i < 300; ++i) {
    // Every control character and the characters that are escaped, among others.
    text.push_back(static_cast<char>(i % 128 == 0 ? 'z' : i % 128));
    const auto bits32 = static_cast<std::uint32_t>(random());
    float confidence = std::bit_cast<float>(bits32);
    // Random bits can form a NaN or an infinity, and a single one would empty the whole response.
    if (!std::isfinite(confidence)) confidence = static_cast<float>(i) / 7.0f;
    double box[4];
    // Box values lie in 0..1: any bit pattern up to that of 1, subnormals included.
    for (double& v : box) v = std::bit_cast<double>(random() % (std::bit_cast<std::uint64_t>(1.0) + 1));
    items.push_back({text + "\xe2\x82\xac/", confidence, {box[0], box[1], box[2], box[3]}});
  }
  const std::string json = encodeResponse({items});
  ASSERT_NE(json, R"({"items":[]})");
  // The texts do contain line feeds, so this holds only because they are escaped.
  EXPECT_EQ(json.find('\n'), std::string::npos);

  // The elements and string views read below point into the parser's memory, so it must outlive
  // them and not parse again meanwhile.
  simdjson::dom::parser parser;
  simdjson::dom::element document;
  ASSERT_EQ(parser.parse(json).get(document), simdjson::SUCCESS);
  simdjson::dom::array array = document["items"].get_array();
  ASSERT_EQ(array.size(), items.size());
  std::size_t i = 0;
  for (simdjson::dom::element element : array) {
    const TextItem& item = items[i++];
    EXPECT_EQ(std::string_view(element["text"].get_string()), item.text);
    // Confidence was written with float precision, so the parsed double is narrowed before
    // comparing; the box values must match as doubles.
    EXPECT_EQ(static_cast<float>(double(element["confidence"].get_double())), item.confidence);
    EXPECT_EQ(double(element["box"]["x"].get_double()), item.box.x);
    EXPECT_EQ(double(element["box"]["y"].get_double()), item.box.y);
    EXPECT_EQ(double(element["box"]["width"].get_double()), item.box.width);
    EXPECT_EQ(double(element["box"]["height"].get_double()), item.box.height);
  }
}

TEST(EmitJSON, WritesTheDocumentAloneWithoutALineFeed) {
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  emitJSON({{hello()}}, fileno(file));
  std::string written(4096, '\0');
  // pread starts at offset 0 wherever emitJSON left the file position, and the resize cuts the
  // buffer to the bytes read.
  written.resize(static_cast<std::size_t>(pread(fileno(file), written.data(), written.size(), 0)));
  std::fclose(file);
  EXPECT_EQ(written, encodeResponse({{hello()}}));
}

}  // namespace
}  // namespace quistra::testing
