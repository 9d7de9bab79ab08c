// A zero the engine read as a capital O after a small letter is read as a zero; a capital O
// that opens a part of a word, or follows a capital, stays.
#include <gtest/gtest.h>

#include "text_recognition/engines/helper/tidy/misread_zeros.h"

namespace quistra::testing {
namespace {

using namespace quistra::engines;

TEST(MisreadZeros, ACapitalOAfterASmallLetterIsAZeroWhereNoLetterFollows) {
  struct Case {
    const char* read;
    const char* expected;
  } cases[] = {
      // A library's name ending in its version digit, alone or before a suffix.
      {"libbsdO", "libbsd0"},
      {"libfribidiO-dev", "libfribidi0-dev"},
      {"libasyncnsO.so", "libasyncns0.so"},
      {"gtkO2", "gtk02"},
      // Capitals that stand in words.
      {"macOS", "macOS"},
      {"fooObject", "fooObject"},
      {"StringIO", "StringIO"},
      {"IO", "IO"},
      {"O", "O"},
      {"Oslo", "Oslo"},
      {"JOHN", "JOHN"},
      {"DeOñate", "DeOñate"},
      {"xml2-O", "xml2-O"},
      // A chemical formula's oxygen after an element's small letter.
      {"CaO", "CaO"},
      {"KMnO4", "KMnO4"},
      {"MgO,", "MgO,"},
  };
  for (const Case& k : cases) EXPECT_EQ(withZerosAfterSmallLetters(k.read), k.expected) << k.read;
}

}  // namespace
}  // namespace quistra::testing
