/*
 * Runs the whole program path with a scripted recognizer in place of a real one: a JSON request
 * goes in through a descriptor, its image is decoded from base64, lines are recognized, and a JSON
 * answer comes out. The rule behind most tests is that a failure at any of these steps still gives
 * the same empty answer and status 0. The remaining tests fix the exact bytes of a full answer and
 * check that input arriving slowly, in pieces or through a non-blocking pipe is read to its end.
 */
#include "text_recognition/driver.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "run_capture.h"
#include "text_recognition/fd_io.h"
#include "tests/support/base64.h"
#include "scripted_recognizer.h"

namespace quistra::testing {
namespace {


constexpr const char* kEmpty = R"({"items":[]})";

// "PNG\r\n" as base64: bytes that the scripted recognizer takes for an image.
constexpr const char* kImage = "UE5HDQo=";

// Puts the image text in unescaped, so a caller can place a raw line break or a JSON escape inside
// the string.
std::string request(const std::string& image) { return R"({"image":")" + image + R"("})"; }

void expectEmptyAnswer(const Outcome& outcome, const std::string& what) {
  EXPECT_EQ(outcome.out, kEmpty) << what;
  EXPECT_EQ(outcome.err, "") << what;
  EXPECT_EQ(outcome.status, 0) << what;
}

TEST(QuistraEntry, EveryUnusableRequestGetsTheEmptyResponseWithoutRecognition) {
  const std::string cases[] = {
      "",
      "not json",
      "[1,2]",
      "\"UE5HDQo=\"",
      "{}",
      R"({"picture":"UE5HDQo="})",
      R"({"image":null})",
      R"({"image":42})",
      R"({"image":["UE5HDQo="]})",
      R"({"image":"UE5HDQo="} trailing)",
      R"({"image":"UE5HDQo=","x":)",
      request("UE5H\nDQo="),
      request("UE5H\\nDQo="),      // the line break written as a JSON escape
      request("UE5H\\r\\nDQo="),
      request(" UE5HDQo="),
      request("UE5HDQo= "),
      request("data:image/png;base64,UE5HDQo="),
      request("UE5HDQo"),
      request(""),
  };
  for (const std::string& input : cases) {
    // A new recognizer for each input keeps the records of one case out of the next.
    ScriptedRecognizer recognizer;
    expectEmptyAnswer(runEntry(recognizer, input), input);
    // No bytes reached the image decoder, so the request was turned down before that step and not
    // merely answered with nothing.
    EXPECT_TRUE(recognizer.decodedBytes.empty()) << input;
    EXPECT_EQ(recognizer.recognitions, 0) << input;
  }
}

TEST(QuistraEntry, BytesThatHoldNoImageGetTheEmptyResponse) {
  ScriptedRecognizer recognizer;
  recognizer.decodes = false;
  // A readable line is scripted on purpose: if recognition ran in spite of the failed decoding,
  // "Hello" would show up in the answer.
  recognizer.lines = std::vector<ScriptedLine>{{{0.1, 0.2, 0.3, 0.05}, {{"Hello", 0.5f, {}, NoBox{}}}}};
  expectEmptyAnswer(runEntry(recognizer, request(kImage)), "no image");
  ASSERT_EQ(recognizer.decodedBytes.size(), 1u);
  EXPECT_EQ(std::string(recognizer.decodedBytes[0].begin(), recognizer.decodedBytes[0].end()), "PNG\r\n");
  EXPECT_EQ(recognizer.recognitions, 0);
}

TEST(QuistraEntry, FailedRecognitionGetsTheEmptyResponse) {
  ScriptedRecognizer recognizer;
  // No value stands for a recognition that failed, unlike an empty list, which is a success that
  // found no lines.
  recognizer.lines = std::nullopt;
  expectEmptyAnswer(runEntry(recognizer, request(kImage)), "recognition failed");
  EXPECT_EQ(recognizer.recognitions, 1);
}

TEST(QuistraEntry, NoTextOrNoItemGetsTheEmptyResponse) {
  ScriptedRecognizer recognizer;
  expectEmptyAnswer(runEntry(recognizer, request(kImage)), "no lines");
  // One line offers no reading at all, the other a reading of white space only; neither may become
  // an item.
  recognizer.lines = std::vector<ScriptedLine>{{{0, 0, 1, 1}, {}}, {{0, 0, 1, 1}, {{" \t\n", 0.9f, {}, NoBox{}}}}};
  expectEmptyAnswer(runEntry(recognizer, request(kImage)), "lines without items");
}

TEST(QuistraEntry, AsksForAccurateRecognitionWithLanguageCorrection) {
  ScriptedRecognizer recognizer;
  runEntry(recognizer, request(kImage));
  ASSERT_TRUE(recognizer.settings.has_value());
  EXPECT_EQ(recognizer.settings->recognitionLevel, RecognitionLevel::accurate);
  EXPECT_TRUE(recognizer.settings->usesLanguageCorrection);
}

struct DocumentCase {
  const char* name;
  std::string input;
  std::vector<ScriptedLine> lines;
  std::string out;
};

TEST(QuistraEntry, AnswersTheItemsInReadingOrderByteForByte) {
  // Recognizer boxes measure y upwards from the bottom edge, answers downwards from the top. The
  // answered y is therefore 1 - y - height, here 1 - 0.2 - 0.05 = 0.75.
  const CGRect lower{0.1, 0.2, 0.8, 0.05};   // top edge 0.75
  const CGRect upper{0.1, 0.7, 0.8, 0.05};   // top edge 0.25
  // The expected text is compared byte for byte, so it also fixes the number format, the order of
  // members and the escaped slash. A reading without word boxes is answered as one item with the
  // box of its line, whether its own box is absent or fails. The 0.25000000000000006 is the
  // rounding left by the floating-point subtraction and belongs to the expected output.
  const DocumentCase cases[] = {
      {"one word with its box",
       request(kImage),
       {{lower, {{"Hello", 0.5f, {{"Hello", CGRect{0.1, 0.2, 0.3, 0.05}}}}}}},
       R"({"items":[{"text":"Hello","confidence":0.5,"box":{"x":0.1,"y":0.75,"width":0.3,"height":0.05}}]})"},
      {"other members of any type are ignored, in any order",
       R"({"n":1,"o":{"deep":[null,{"image":2}]},"image":"UE5HDQo=","s":"x"})",
       {{lower, {{"Hello", 0.5f, {{"Hello", CGRect{0.1, 0.2, 0.3, 0.05}}}}}}},
       R"({"items":[{"text":"Hello","confidence":0.5,"box":{"x":0.1,"y":0.75,"width":0.3,"height":0.05}}]})"},
      {"the upper line first, though the recognizer gave it second",
       request(kImage),
       {{lower, {{"bottom line", 0.25f, {}, BoxFailure{}}}},
        {upper, {{"top/line", 0.75f, {}, NoBox{}}}}},
       R"({"items":[{"text":"top\/line","confidence":0.75,"box":{"x":0.1,"y":0.25000000000000006,"width":0.8,"height":0.05}},)"
       R"({"text":"bottom line","confidence":0.25,"box":{"x":0.1,"y":0.75,"width":0.8,"height":0.05}}]})"},
      {"words of one row left to right, the failing word dropped",
       request(kImage),
       {{lower,
         {{"b a fails", 1.0f,
           {{"a", CGRect{0.1, 0.2, 0.1, 0.05}}, {"b", CGRect{0.5, 0.2, 0.1, 0.05}}, {"fails", BoxFailure{}}}}}}},
       R"({"items":[{"text":"a","confidence":1,"box":{"x":0.1,"y":0.75,"width":0.1,"height":0.05}},)"
       R"({"text":"b","confidence":1,"box":{"x":0.5,"y":0.75,"width":0.1,"height":0.05}}]})"},
      {"a non-finite confidence empties the whole answer",
       request(kImage),
       {{upper, {{"fine", 0.5f, {}, NoBox{}}}},
        {lower, {{"bad", std::numeric_limits<float>::quiet_NaN(), {}, NoBox{}}}}},
       kEmpty},
  };
  for (const DocumentCase& c : cases) {
    ScriptedRecognizer recognizer;
    recognizer.lines = c.lines;
    const Outcome outcome = runEntry(recognizer, c.input);
    EXPECT_EQ(outcome.out, c.out) << c.name;
    EXPECT_EQ(outcome.err, "") << c.name;
    EXPECT_EQ(outcome.status, 0) << c.name;
  }
}

std::string imageBytes(std::size_t size) {
  std::string bytes(size, '\0');
  // Without the i / 7 term the pattern would repeat every 256 bytes, and two swapped 65536-byte
  // chunks would look alike. With it, bytes 65536 apart differ by 146 or 147 modulo 256.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
  return bytes;
}

TEST(QuistraEntry, ReadsARequestLargerThanOneReadWhole) {
  const std::string bytes = imageBytes(300000);
  const std::string input = request(support::base64(bytes));
  // 300000 bytes become 400000 base64 characters, plus 12 for the JSON around them, which is more
  // than the 393216 of six full chunks.
  ASSERT_GT(input.size(), 6u * 65536);
  ScriptedRecognizer recognizer;
  recognizer.lines = std::vector<ScriptedLine>{{{0.1, 0.2, 0.3, 0.05}, {{"Hello", 0.5f, {}, NoBox{}}}}};
  const Outcome outcome = runEntry(recognizer, input);
  ASSERT_EQ(recognizer.decodedBytes.size(), 1u);
  EXPECT_EQ(std::string(recognizer.decodedBytes[0].begin(), recognizer.decodedBytes[0].end()), bytes);
  EXPECT_EQ(outcome.out, R"({"items":[{"text":"Hello","confidence":0.5,"box":{"x":0.1,"y":0.75,"width":0.3,"height":0.05}}]})");
}

// A pipe that the host may leave non-blocking, written in pieces of odd sizes (some
// straddling the 65536-byte chunks), the first only a moment after the reading began.
void writeInPieces(int fd, const std::string& bytes) {
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Sizes run 1, 4, 13, 40, 121 and so on. The eleventh piece, of 88573 bytes, starts at offset
  // 44281 and so crosses both 65536 and 131072.
  for (std::size_t at = 0, piece = 1; at < bytes.size(); at += piece, piece = piece * 3 + 1) {
    const std::size_t n = std::min(piece, bytes.size() - at);
    ASSERT_EQ(write(fd, bytes.data() + at, n), static_cast<ssize_t>(n));
    // Pausing only after the first four small pieces gives the reader time to empty the pipe and
    // meet short reads, without slowing the large ones.
    if (piece < 100) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // The reader sees the end of input only once the write end is closed; without this it would wait
  // forever.
  close(fd);
}

TEST(ReadToEnd, GathersEveryPieceOfAPipeUntilItCloses) {
  for (bool nonBlocking : {false, true}) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    if (nonBlocking) {
      ASSERT_EQ(fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
    }
    const std::string bytes = imageBytes(200000);
    // The writing needs its own thread, because a pipe's buffer is limited and a write to a full
    // one blocks until somebody reads.
    std::thread writer(writeInPieces, fds[1], bytes);
    const std::optional<std::string> read = readToEnd(fds[0]);
    // Joined before the read end is closed, since writing to a pipe that has no reader raises
    // SIGPIPE.
    writer.join();
    close(fds[0]);
    ASSERT_TRUE(read.has_value()) << (nonBlocking ? "non-blocking" : "blocking");
    EXPECT_EQ(*read, bytes) << (nonBlocking ? "non-blocking" : "blocking");
  }
}

// A non-blocking standard input whose request arrives later is answered, not taken for
// a read error.
TEST(QuistraEntry, WaitsForARequestOnANonBlockingPipe) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
  // The request is 20 bytes long, so it arrives as pieces of 1, 4, 13 and 2 bytes, and the first
  // read finds the pipe still empty.
  std::thread writer(writeInPieces, fds[1], request(kImage));
  ScriptedRecognizer recognizer;
  recognizer.lines = std::vector<ScriptedLine>{{{0.1, 0.2, 0.3, 0.05}, {{"Hello", 0.5f, {}, NoBox{}}}}};
  support::MemoryFile out;
  EXPECT_EQ(runQuistra(recognizer, fds[0], out.descriptor()), 0);
  writer.join();
  close(fds[0]);
  EXPECT_EQ(out.contents(),
            R"({"items":[{"text":"Hello","confidence":0.5,"box":{"x":0.1,"y":0.75,"width":0.3,"height":0.05}}]})");
}

TEST(ReadToEnd, AnUnreadableInputIsAnEarlyFailure) {
  EXPECT_FALSE(readToEnd(-1).has_value());
  ScriptedRecognizer recognizer;
  support::MemoryFile out;
  // The read failure that readToEnd reports as no value ends here in the usual empty answer and
  // status 0.
  EXPECT_EQ(runQuistra(recognizer, -1, out.descriptor()), 0);
  EXPECT_EQ(out.contents(), kEmpty);
}

}  // namespace
}  // namespace quistra::testing
