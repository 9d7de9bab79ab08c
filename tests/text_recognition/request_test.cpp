/*
 * Checks how the image string is pulled out of a JSON request, with one table of documents that
 * must decode and one that must be refused. Both go through decodeRecognitionRequest, whose answer
 * is an optional: a refusal is an empty value, not an exception. The string is compared after JSON
 * unescaping and is not required to be base64.
 */
#include "text_recognition/request.h"

#include <gtest/gtest.h>

#include <string>

namespace quistra::testing {
namespace {

struct Usable {
  std::string json;
  std::string image;
};

TEST(RecognitionRequestDecoding, TakesTheImageStringAndIgnoresOtherMembers) {
  // An empty image string is still usable. The deep case opens 1000 arrays, below the nesting
  // limit of 1024 that the 1100 in the refusal table exceeds.
  const Usable cases[] = {
      {R"({"image":"Zm9v"})", "Zm9v"},
      {R"({"a":1,"image":"Zm9v","b":{"c":[1,2,{"d":null}]}})", "Zm9v"},
      {R"({"b":[true,false,null],"image":"Zm9v"})", "Zm9v"},
      {" \n\t{ \"image\" : \"Zm9v\" } \r\n", "Zm9v"},
      {R"({"image":""})", ""},
      {R"({"image":"a\/b\u0041\n"})", "a/bA\n"},  // the JSON text, unescaped
      {R"({"im\u0061ge":"Zm9v"})", "Zm9v"},
      {R"({"Image":1,"image":"Zm9v"})", "Zm9v"},
      {R"({"image":"Zm9v","image":"QUJD"})", "Zm9v"},  // the first of duplicates
      {R"({"x":"\u00e9\ud83d\ude00","image":"Zm9v"})", "Zm9v"},
      {"{\"deep\":" + std::string(1000, '[') + std::string(1000, ']') + ",\"image\":\"Zm9v\"}", "Zm9v"},
  };
  for (const Usable& c : cases) {
    const auto request = decodeRecognitionRequest(c.json);
    // Stops the test on a refusal, since reading image from an empty optional is undefined.
    ASSERT_TRUE(request.has_value()) << c.json;
    EXPECT_EQ(request->image, c.image) << c.json;
  }
}

TEST(RecognitionRequestDecoding, RefusesUnusableDocuments) {
  // An intact image member does not save a document that is damaged later, so the decoder must
  // read to the end before it answers. The literal with \x01 is split because the hex escape would
  // otherwise take in the 9 after it.
  const std::string cases[] = {
      "",
      " ",
      "image",
      "null",
      "\"Zm9v\"",
      "42",
      R"(["image","Zm9v"])",
      "{}",
      R"({"other":"Zm9v"})",
      R"({"Image":"Zm9v"})",
      R"({"image":null})",
      R"({"image":42})",
      R"({"image":["Zm9v"]})",
      R"({"image":{"data":"Zm9v"}})",
      R"({"image":true})",
      R"({"image":"Zm9v")",                   // unterminated
      R"({"image":"Zm9v"}})",                 // something after the value
      R"({"image":"Zm9v"} {"image":"Zm9v"})",
      R"({"image":"Zm9v",})",                 // trailing comma
      R"({'image':'Zm9v'})",
      R"({"image":"Zm9v","x":[1,2})",         // malformed far from "image"
      R"({"image":"Zm9v","x":tru})",
      R"({"image":"Zm)" "\x01" R"(9v"})",     // raw control character in a string
      "{\"image\":\"Zm9v\",\"x\":\"\xff\"}",  // invalid UTF-8
      "{\"image\":\"Zm9v\",\"x\":\"\xc3\"}",
      R"({"image":"\ud800"})",                // lone surrogate escape
      "\xef\xbb\xbf{\"image\":\"Zm9v\"}",        // byte order mark
      // Deeper than the reader's nesting limit of 1024.
      "{\"deep\":" + std::string(1100, '[') + std::string(1100, ']') + ",\"image\":\"Zm9v\"}",
  };
  for (const std::string& c : cases) {
    EXPECT_FALSE(decodeRecognitionRequest(c).has_value()) << c;
  }
}

}  // namespace
}  // namespace quistra::testing
