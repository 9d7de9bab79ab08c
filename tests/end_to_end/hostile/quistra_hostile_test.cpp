// Quistra end to end under hostile requests: the built program, a real pipe, a deadline.
// Whatever arrives, it writes exactly one response to standard output, nothing to
// standard error, and exits with status 0.
#include <gtest/gtest.h>
#include <leptonica/allheaders.h>

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "fixtures.h"
#include "tests/support/base64.h"
#include "tests/support/child_process.h"
#include "tests/support/documents.h"
#include "tests/support/processes.h"
#include "simdjson.h"

namespace quistra::testing {
namespace {

using namespace support;

constexpr char kEmpty[] = "{\"items\":[]}";

// A real screenshot with words on it, so that "answered as the image alone is" means the
// same words, not merely the same empty answer.
std::string screenshot() {
  std::ifstream in(SCREENSHOT_PATH, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

RunResult quistra(const std::string& request, RunOptions options = {}) {
  options.input = request;
  return runProgram(QUISTRA_PATH, {}, options);
}

// The promise of every run: one response, nothing on standard error, exit status 0.
void expectOneResponse(const RunResult& run, const std::string& what) {
  ASSERT_TRUE(run.exited) << what << ": " << describe(run);
  EXPECT_EQ(run.status, 0) << what << ": " << describe(run);
  EXPECT_EQ(run.err, "") << what;
  EXPECT_TRUE(responseItems(run.out).has_value()) << what << ": " << describe(run);
}

// The screenshot's pixels, 8-bit gray, row by row.
std::vector<std::uint8_t> screenshotGray(int& width, int& height) {
  std::string png = screenshot();
  PIX* pix = pixReadMem(reinterpret_cast<const l_uint8*>(png.data()), png.size());
  PIX* gray = pixConvertTo8(pix, 0);
  width = pixGetWidth(gray);
  height = pixGetHeight(gray);
  std::vector<std::uint8_t> pixels;
  for (int y = 0; y < height; ++y) {
    const l_uint32* line = pixGetData(gray) + y * pixGetWpl(gray);
    for (int x = 0; x < width; ++x) pixels.push_back(static_cast<std::uint8_t>(GET_DATA_BYTE(line, x)));
  }
  pixDestroy(&gray);
  pixDestroy(&pix);
  return pixels;
}

struct ImageCase {
  const char* name;
  std::string bytes;
};

// A white 8-bit page of the given size with the screenshot laid at each of the given
// heights (left edge 0), as a PNG.
std::string pageWithScreenshots(int width, int height, const std::vector<int>& tops) {
  const std::string png = screenshot();
  PIX* shot = pixReadMem(reinterpret_cast<const l_uint8*>(png.data()), png.size());
  PIX* gray = pixConvertTo8(shot, 0);
  PIX* page = pixCreate(width, height, 8);
  pixSetAll(page);
  for (int top : tops) pixRasterop(page, 0, top, pixGetWidth(gray), pixGetHeight(gray), PIX_SRC, gray, 0, 0);
  l_uint8* data = nullptr;
  size_t size = 0;
  pixWriteMemPng(&data, &size, page, 0);
  std::string bytes(reinterpret_cast<const char*>(data), size);
  lept_free(data);
  pixDestroy(&page);
  pixDestroy(&gray);
  pixDestroy(&shot);
  return bytes;
}

// The tops (y) of the items whose text is `text`, as fractions of the image's height.
std::vector<double> topsOf(const std::string& response, const std::string& text) {
  simdjson::dom::parser parser;
  std::vector<double> tops;
  for (simdjson::dom::element item : parser.parse(response)["items"].get_array()) {
    if (std::string_view(item["text"]) == text) tops.push_back(double(item["box"]["y"]));
  }
  return tops;
}

// Images that must be refused before any memory is committed to their pixels: the
// answer is the empty response, within a small address space where the build allows one.
TEST(QuistraHostileImages, HeadersDeclaringHugeImagesAreRefusedCheaply) {
  const ImageCase cases[] = {
      {"PNG 20000x20000", makePngDeclaring(20000, 20000)},
      {"PNG 100000x100000", makePngDeclaring(100000, 100000)},
      {"PNG 1x100000000", makePngDeclaring(1, 100000000)},
      {"JPEG 20000x20000", makeJpegDeclaring(20000, 20000)},
      {"JPEG 65535x65535", makeJpegDeclaring(65535, 65535)},
      {"GIF 65535x65535", makeGifDeclaring(65535, 65535)},
      {"BMP 20000x20000", makeBmpDeclaring(20000, 20000)},
      {"BMP 100000x-100000", makeBmpDeclaring(100000, -100000)},
      {"PGM 100000x100000", makePgmDeclaring(100000, 100000)},
      {"TIFF 20000x20000", makeTiffDeclaring(20000, 20000)},
      {"TIFF 100000x100000", makeTiffDeclaring(100000, 100000)},
  };
  for (const auto& c : cases) {
    RunOptions options;
    options.deadline = std::chrono::seconds(20);
    options.addressSpaceLimit = std::size_t{2} << 30;
    RunResult run = quistra(requestFor(c.bytes), options);
    expectOneResponse(run, c.name);
    EXPECT_EQ(run.out, kEmpty) << c.name;
  }
}

TEST(QuistraHostileImages, BrokenAndDegenerateImagesGiveTheEmptyResponse) {
  std::string png = makePng(320, 200);
  std::string jpeg = makeJpeg(320, 200);
  const ImageCase cases[] = {
      {"zero bytes", ""},
      {"one byte 0x89", "\x89"},
      {"one byte G", "G"},
      {"one byte 0xFF", "\xFF"},
      {"one byte 0", std::string(1, '\0')},
      {"PNG signature only", png.substr(0, 8)},
      {"PNG cut in its header", png.substr(0, 20)},
      {"PNG cut in its data", png.substr(0, png.size() / 2)},
      {"PNG without its last byte", png.substr(0, png.size() - 1)},
      {"JPEG start marker only", jpeg.substr(0, 2)},
      {"JPEG cut in its header", jpeg.substr(0, 100)},
      {"JPEG cut in its data", jpeg.substr(0, jpeg.size() / 2)},
      {"GIF header only", makeGifWithFrames(0).substr(0, 13)},
  };
  for (const auto& c : cases) {
    RunOptions options;
    options.deadline = std::chrono::seconds(20);
    RunResult run = quistra(requestFor(c.bytes), options);
    expectOneResponse(run, c.name);
  }
}

// A long scrolling capture is read to its end: the screenshot at the top and at the
// bottom of captures up to the engine's 32767 pixels a side (under the bound of 50
// million pixels), and the words of both copies come back where they were drawn.
// 32768 pixels is refused from the header.
TEST(QuistraHostileImages, LongCapturesAreReadToTheirEnd) {
  struct Capture {
    int width, height;
    bool read;
  } captures[] = {{1440, 20000, true}, {960, 32767, true}, {960, 32768, false}};
  for (const Capture& c : captures) {
    const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height);
    RunOptions options;
    options.deadline = std::chrono::seconds(120);
    RunResult run = quistra(requestFor(pageWithScreenshots(c.width, c.height, {0, c.height - 540})), options);
    expectOneResponse(run, what);
    if (!c.read) {
      EXPECT_EQ(run.out, kEmpty) << what;
      continue;
    }
    // "Thursday" stands 280 pixels down the screenshot.
    const std::vector<double> tops = topsOf(run.out, "Thursday");
    ASSERT_EQ(tops.size(), 2u) << what << ": " << run.out.substr(0, 400);
    EXPECT_NEAR(tops[0] * c.height, 280, 10) << what;
    EXPECT_NEAR(tops[1] * c.height, c.height - 540 + 280, 10) << what;
  }
}

// An image the engine cannot finish in a time a host can wait for (200,000 random dots
// on 4000 x 4000 pixels kept it busy for minutes): the run's wall clock ends the reading,
// and the answer is a response all the same, with nothing left running.
constexpr bool kAddressSanitizer =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

TEST(QuistraHostileImages, AnImageTooSlowToReadIsAnsweredAtTheRunsBound) {
  if (kAddressSanitizer) GTEST_SKIP() << "the sanitized build, several times slower, has no run bound";
  std::vector<std::uint8_t> dots(std::size_t{4000} * 4000, 255);
  std::uint32_t state = 7;
  for (int i = 0; i < 200000; ++i) {
    state = state * 1664525u + 1013904223u;
    dots[(state >> 8) % dots.size()] = 0;
  }
  RunOptions options;
  options.deadline = std::chrono::seconds(180);  // a hang, not the bound, would reach it
  RunResult run = quistra(requestFor(makeGif(4000, 4000, dots)), options);
  expectOneResponse(run, "random dots");
  EXPECT_TRUE(childrenOf(getpid()).empty()) << "the helper is ended and reaped";
}

// Only the first frame is read: a file of a few MB whose later frames hold 2.4 GB of
// pixels is answered as its first frame alone is, in a small address space.
TEST(QuistraHostileImages, AGifOfManyLargeFramesIsReadFromItsFirstFrameAlone) {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels = screenshotGray(width, height);
  auto w = static_cast<std::uint16_t>(width), h = static_cast<std::uint16_t>(height);
  RunResult reference = quistra(requestFor(makeGif(w, h, pixels)));
  expectOneResponse(reference, "one frame");
  ASSERT_GT(responseItems(reference.out).value_or(0), 0u) << describe(reference);

  RunOptions options;
  options.deadline = std::chrono::seconds(30);
  options.addressSpaceLimit = std::size_t{2} << 30;
  RunResult run = quistra(requestFor(makeGif(w, h, pixels, 150, 4000, 4000)), options);
  expectOneResponse(run, "one frame and 150 of 4000x4000");
  EXPECT_EQ(run.out, reference.out);
}

// A progressive JPEG is read; one whose last scan repeats thousands of times (libjpeg
// makes a pass over the whole image for each, for minutes, before Leptonica drops the
// image for its bad progression) is refused from its markers at once.
TEST(QuistraHostileImages, AJpegOfThousandsOfScansIsRefusedAtOnce) {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels = screenshotGray(width, height);
  RunResult progressive = quistra(requestFor(makeProgressiveJpeg(width, height, pixels)));
  expectOneResponse(progressive, "a progressive JPEG");
  EXPECT_GT(responseItems(progressive.out).value_or(0), 0u) << describe(progressive);

  RunOptions options;
  options.deadline = std::chrono::seconds(20);
  RunResult bomb = quistra(requestFor(makeProgressiveJpeg(8000, 6000, {}, 3000)), options);
  expectOneResponse(bomb, "an 8000x6000 JPEG of 3000 scans");
  EXPECT_EQ(bomb.out, kEmpty);
}

TEST(QuistraHostileImages, AGifWithManyFramesIsAnsweredFromItsFirstFrame) {
  RunOptions options;
  options.deadline = std::chrono::seconds(20);
  RunResult run = quistra(requestFor(makeGifWithFrames(20000)), options);
  expectOneResponse(run, "GIF of 20000 frames");
}

// A request of more than a hundred MB is read whole: a valid image beside a member
// holding the bulk, and a valid image followed by a long tail, are answered as the image
// alone is.
TEST(QuistraHostileRequests, AVeryLargeRequestIsReadWholeAndAnswered) {
  std::string png = screenshot();
  ASSERT_FALSE(png.empty());
  std::string plain = requestFor(png);
  RunResult reference = quistra(plain);
  expectOneResponse(reference, "plain request");
  ASSERT_GT(responseItems(reference.out).value_or(0), 0u) << describe(reference);

  constexpr std::size_t kBulk = 96u << 20;
  std::string padded = "{\"padding\":\"" + std::string(kBulk, 'x') + "\",\"image\":\"" + base64(png) +
                       "\",\"more\":[" + std::string(1000, '[') + "1,2.5e3" + std::string(1000, ']') + "]}";
  RunOptions options;
  options.deadline = std::chrono::seconds(60);
  RunResult run = quistra(padded, options);
  expectOneResponse(run, "request with a large member");
  EXPECT_EQ(run.inputWritten, padded.size());
  EXPECT_EQ(run.out, reference.out);

  std::string tail = requestFor(png + std::string(kBulk / 2, '\0'));
  run = quistra(tail, options);
  expectOneResponse(run, "image with a long tail");
  EXPECT_EQ(run.inputWritten, tail.size());
  EXPECT_EQ(run.out, reference.out);
}

// Members beside "image" are ignored whatever they hold, nesting included, up to the
// reader's nesting limit of 1024 levels; deeper nesting makes the request unusable, like
// malformed JSON, and is answered at once, never by a crash.
TEST(QuistraHostileRequests, DeeplyNestedMembersBesideTheImage) {
  std::string image = base64(screenshot());
  RunResult reference = quistra("{\"image\":\"" + image + "\"}");
  expectOneResponse(reference, "plain request");
  ASSERT_GT(responseItems(reference.out).value_or(0), 0u) << describe(reference);

  auto nested = [&](std::size_t depth, char open, char close) {
    std::string inner = open == '{' ? "{\"a\":" : "[";
    std::string value;
    for (std::size_t i = 0; i < depth; ++i) value += inner;
    value += "1";
    value += std::string(depth, close);
    return value;
  };
  for (std::size_t depth : {100u, 1000u}) {
    for (char open : {'[', '{'}) {
      char close = open == '[' ? ']' : '}';
      RunResult run = quistra("{\"deep\":" + nested(depth, open, close) + ",\"image\":\"" + image + "\"}");
      expectOneResponse(run, "nesting of " + std::to_string(depth));
      EXPECT_EQ(run.out, reference.out) << "nesting of " << depth << " " << open;
    }
  }
  for (std::size_t depth : {5000u, 100000u, 3000000u}) {
    for (char open : {'[', '{'}) {
      char close = open == '[' ? ']' : '}';
      RunResult run = quistra("{\"image\":\"" + image + "\",\"deep\":" + nested(depth, open, close) + "}");
      expectOneResponse(run, "nesting of " + std::to_string(depth));
      EXPECT_EQ(run.out, kEmpty) << "nesting of " << depth << " " << open;
      // Unbalanced: opened and never closed.
      run = quistra("{\"image\":\"" + image + "\",\"deep\":" + std::string(depth, open));
      expectOneResponse(run, "unclosed nesting of " + std::to_string(depth));
      EXPECT_EQ(run.out, kEmpty);
    }
  }
}

// JSON puts no bound on numbers: members beside the image may hold integers beyond 64
// bits and magnitudes beyond a double; only numbers that break the grammar make the
// request unusable.
TEST(QuistraHostileRequests, NumbersOfAnySizeBesideTheImage) {
  std::string image = base64(screenshot());
  RunResult reference = quistra("{\"image\":\"" + image + "\"}");
  ASSERT_GT(responseItems(reference.out).value_or(0), 0u) << describe(reference);
  const std::vector<std::string> numbers = {"123456789012345678901234567890", "18446744073709551616",
                                            "-9223372036854775809", "1e999", "-1.5E+400",
                                            "[1e400,{\"b\":-0.0e-999}]", std::string(5000, '7')};
  for (const std::string& number : numbers) {
    RunResult run = quistra("{\"id\":" + number + ",\"image\":\"" + image + "\",\"n\":" + number + "}");
    expectOneResponse(run, number.substr(0, 40));
    EXPECT_EQ(run.out, reference.out) << number.substr(0, 40);
  }
  for (std::string number : std::vector<std::string>{"01", "1.", ".5", "-", "+1", "1e", "1e+", "0x10", "1.2.3", "--1", "NaN", "Infinity"}) {
    RunResult run = quistra("{\"id\":" + number + ",\"image\":\"" + image + "\"}");
    expectOneResponse(run, number);
    EXPECT_EQ(run.out, kEmpty) << number;
  }
}

TEST(QuistraHostileRequests, StandardInputClosedMidRequest) {
  std::string request = requestFor(makePng(320, 200));
  for (std::size_t cut : {std::size_t{1}, std::size_t{10}, request.size() / 2, request.size() - 2,
                          request.size() - 1}) {
    RunResult run = quistra(request.substr(0, cut));
    expectOneResponse(run, "request cut at " + std::to_string(cut));
    EXPECT_EQ(run.out, kEmpty) << "cut at " << cut;
  }
  RunOptions closed;
  closed.inputIsClosedFd = true;
  RunResult run = runProgram(QUISTRA_PATH, {}, closed);
  expectOneResponse(run, "no standard input at all");
  EXPECT_EQ(run.out, kEmpty);
}

// The host may go away before reading the answer: the program still ends promptly and
// quietly, through its exit status (a broken pipe does not end it by SIGPIPE).
TEST(QuistraHostileRequests, StandardOutputClosedOrABrokenPipe) {
  std::string request = requestFor(makePng(320, 200));
  for (bool closedFd : {false, true}) {
    RunOptions options;
    options.input = request;
    options.outputsAreClosed = closedFd;
    options.closeOutputPipesAtOnce = !closedFd;
    options.deadline = std::chrono::seconds(30);
    RunResult run = runProgram(QUISTRA_PATH, {}, options);
    const char* what = closedFd ? "standard output and error closed" : "broken pipes";
    EXPECT_TRUE(run.exited && run.status == 0) << what << ": " << describe(run);
    EXPECT_EQ(run.err, "") << what;
  }
}

// A page that takes the engine seconds to read: the screenshot twelve times, one below
// the other.
std::string slowPage() {
  std::vector<int> tops;
  for (int i = 0; i < 12; ++i) tops.push_back(540 * i);
  return pageWithScreenshots(960, 540 * 12, tops);
}

// Runs Quistra on the request in the background; its result, once it ended.
std::future<RunResult> quistraInTheBackground(const std::string& request) {
  return std::async(std::launch::async, [request] {
    RunOptions options;
    options.deadline = std::chrono::seconds(120);
    return quistra(request, options);
  });
}

// The engine helper that dies in the middle of reading (here: killed, as the system does
// when it runs out of memory) costs the answer, never the response or the exit status.
TEST(QuistraHostileEngine, AHelperKilledWhileReadingGivesTheEmptyResponse) {
  std::future<RunResult> running = quistraInTheBackground(requestFor(slowPage()));
  const pid_t program = waitForChild(getpid(), QUISTRA_PATH, std::chrono::seconds(20));
  ASSERT_GT(program, 0);
  const pid_t helper = waitForChild(program, QUISTRA_HELPER_PATH, std::chrono::seconds(20));
  ASSERT_GT(helper, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // past the decoding
  ASSERT_EQ(kill(helper, SIGKILL), 0);
  const RunResult run = running.get();
  expectOneResponse(run, "helper killed");
  EXPECT_EQ(run.out, kEmpty);
}

// Quistra killed by its host in the middle of a reading takes its helper with it: the
// helper never outlives the program it serves.
TEST(QuistraHostileEngine, TheHelperDoesNotOutliveQuistra) {
  std::future<RunResult> running = quistraInTheBackground(requestFor(slowPage()));
  const pid_t program = waitForChild(getpid(), QUISTRA_PATH, std::chrono::seconds(20));
  ASSERT_GT(program, 0);
  const pid_t helper = waitForChild(program, QUISTRA_HELPER_PATH, std::chrono::seconds(20));
  ASSERT_GT(helper, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(kill(program, SIGKILL), 0);
  const RunResult run = running.get();
  EXPECT_EQ(run.signal, SIGKILL);
  EXPECT_TRUE(waitForEnd(helper, std::chrono::seconds(20))) << "the helper still runs";
}

}  // namespace
}  // namespace quistra::testing
