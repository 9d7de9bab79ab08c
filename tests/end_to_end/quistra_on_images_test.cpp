// The built Quistra on real images, as the host runs it: a request on standard input,
// the answer on standard output, nothing on standard error, exit status 0.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <simdjson.h>

#include "tests/support/base64.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch_folder.h"

namespace quistra::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string fixturePath(const std::string& name) { return std::string(QUISTRA_ENGINE_FIXTURES) + "/" + name; }

Bytes fileBytes(const std::string& path) {
  const std::string bytes = support::readFile(path);
  return Bytes(bytes.begin(), bytes.end());
}

std::string requestFor(const Bytes& image) { return support::requestFor(image); }

// Runs Quistra with the request on standard input, in the given environment (the
// test's own when absent); with standard error closed when asked.
support::RunResult quistra(const std::string& request,
                           std::optional<std::vector<std::string>> environment = std::nullopt,
                           bool closedStandardError = false) {
  support::RunOptions options;
  options.input = request;
  options.environment = std::move(environment);
  options.standardErrorIsClosed = closedStandardError;
  options.deadline = std::chrono::seconds(60);
  return support::runProgram(QUISTRA_PROGRAM, {}, options);
}

struct Item {
  std::string text;
  double x, y, width, height;  // normalized, origin top left
};

std::vector<Item> itemsOf(const std::string& json) {
  simdjson::dom::parser parser;
  simdjson::dom::element doc = parser.parse(json);
  std::vector<Item> items;
  for (simdjson::dom::element e : doc["items"].get_array()) {
    simdjson::dom::element box = e["box"];
    items.push_back({std::string(std::string_view(e["text"])), double(box["x"]), double(box["y"]),
                     double(box["width"]), double(box["height"])});
  }
  return items;
}

// One line of text as it was drawn: pixel rectangle of its ink and its words.
struct DrawnLine {
  int left, top, width, height;
  std::vector<std::string> words;
};

std::vector<DrawnLine> drawnLines(const std::string& name) {
  std::ifstream in(fixturePath(name + ".lines"));
  std::vector<DrawnLine> lines;
  for (std::string row; std::getline(in, row);) {
    const std::size_t tab = row.find('\t');
    DrawnLine line{};
    std::istringstream(row.substr(0, tab)) >> line.left >> line.top >> line.width >> line.height;
    std::istringstream words(row.substr(tab + 1));
    for (std::string w; words >> w;) line.words.push_back(w);
    lines.push_back(line);
  }
  return lines;
}

std::string bare(const std::string& word) {
  const auto first = std::find_if(word.begin(), word.end(), [](unsigned char c) { return std::isalnum(c); });
  const auto last = std::find_if(word.rbegin(), word.rend(), [](unsigned char c) { return std::isalnum(c); }).base();
  return first < last ? std::string(first, last) : std::string();
}

bool isPlainWord(const std::string& word) {
  return word.size() >= 3 && std::all_of(word.begin(), word.end(), [](unsigned char c) { return std::isalpha(c); });
}

// How many of the drawn plain words (letters only, three or more; punctuation at their
// ends set aside) the answer holds in reading order, each with its box's centre
// inside the rectangle where its line was drawn; and how many there are.
std::pair<int, int> wordsFoundInOrder(const std::vector<Item>& items, const std::vector<DrawnLine>& lines,
                                      int imageWidth, int imageHeight) {
  int found = 0, drawn = 0;
  std::size_t next = 0;
  for (const DrawnLine& line : lines) {
    const double slack = 3.0;
    const double left = (line.left - slack) / imageWidth, right = (line.left + line.width + slack) / imageWidth;
    const double top = (line.top - slack) / imageHeight, bottom = (line.top + line.height + slack) / imageHeight;
    for (const std::string& word : line.words) {
      const std::string wanted = bare(word);
      if (!isPlainWord(wanted)) continue;
      ++drawn;
      for (std::size_t i = next; i < items.size(); ++i) {
        const Item& item = items[i];
        const double cx = item.x + item.width / 2, cy = item.y + item.height / 2;
        if (bare(item.text) == wanted && cx >= left && cx <= right && cy >= top && cy <= bottom) {
          ++found;
          next = i + 1;
          break;
        }
      }
    }
  }
  return {found, drawn};
}

struct ImageCase {
  const char* file;
  const char* lines;
  int width, height;
  double share;  // of the drawn plain words that must be found
};

void PrintTo(const ImageCase& k, std::ostream* os) { *os << k.file; }

class QuistraReads : public ::testing::TestWithParam<ImageCase> {};

TEST_P(QuistraReads, TheDrawnWordsWhereTheyAreDrawnInReadingOrder) {
  const ImageCase& k = GetParam();
  const support::RunResult run = quistra(requestFor(fileBytes(fixturePath(k.file))));
  EXPECT_EQ(run.status, 0) << support::describe(run);
  EXPECT_EQ(run.err, "");
  const std::vector<Item> items = itemsOf(run.out);
  const auto [found, drawn] = wordsFoundInOrder(items, drawnLines(k.lines), k.width, k.height);
  ASSERT_GT(drawn, 3);
  EXPECT_GE(found, k.share * drawn) << run.out;
  // Nothing much beyond the drawn words: no bullets read as letters.
  std::size_t allDrawn = 0;
  for (const DrawnLine& line : drawnLines(k.lines)) allDrawn += line.words.size();
  EXPECT_LE(items.size(), allDrawn + allDrawn / 20) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Images, QuistraReads,
    ::testing::Values(ImageCase{"slide.png", "slide", 1280, 720, 1.0},
                    ImageCase{"dark_code.png", "dark_code", 1000, 420, 1.0},
                    ImageCase{"ui_12px.png", "ui_12px", 640, 260, 1.0},
                    ImageCase{"mixed_polarity.png", "mixed_polarity", 900, 400, 1.0},
                    // 13-pixel text in a dark sidebar beside light content, a table with
                    // grid lines and chart bars.
                    ImageCase{"sidebar.png", "sidebar", 760, 320, 1.0},
                    ImageCase{"../../../../samples/screenshot.png", "screenshot", 960, 540, 1.0},
                    ImageCase{"photo_page.jpg", "photo_page", 1100, 760, 0.9},
                    ImageCase{"photo_board.jpg", "photo_board", 1100, 760, 0.9},
                    // The first page only, and the stored pixels whatever the orientation tag says.
                    ImageCase{"multipage.tif", "multipage", 800, 240, 1.0},
                    ImageCase{"animated.gif", "animated", 640, 160, 1.0},
                    ImageCase{"exif_rotated.jpg", "exif_rotated", 900, 300, 1.0},
                    ImageCase{"tiff_oriented.tif", "tiff_oriented", 900, 300, 1.0},
                    // Signs that open a line beside list bullets; white text on a transparent
                    // ground; a palette BMP as ImageMagick writes it (RLE8).
                    ImageCase{"signs.png", "signs", 760, 420, 1.0},
                    ImageCase{"transparent.png", "transparent", 700, 200, 1.0},
                    ImageCase{"screenshot_rle8.bmp", "screenshot", 960, 540, 1.0}),
    [](const ::testing::TestParamInfo<ImageCase>& info) {
      // The file's name without its folder and extension.
      std::string name = info.param.file;
      name = name.substr(name.rfind('/') + 1);
      return name.substr(0, name.find('.'));
    });

// A sign that opens a line is text, whatever it is next to: an asterisk in three faces, a
// degree sign, a plus. The solid dot and the solid square before the last two lines are
// bullets, which give no item.
TEST(Quistra, KeepsTheSignsThatOpenALineAndDropsTheBullets) {
  const support::RunResult run = quistra(requestFor(fileBytes(fixturePath("signs.png"))));
  EXPECT_EQ(run.err, "");
  const std::vector<Item> items = itemsOf(run.out);
  const auto count = [&](const std::string& text) {
    return std::count_if(items.begin(), items.end(), [&](const Item& item) { return item.text == text; });
  };
  EXPECT_EQ(count("*"), 3) << run.out;
  EXPECT_EQ(count("°"), 1) << run.out;
  EXPECT_EQ(count("+"), 1) << run.out;
  for (const DrawnLine& line : drawnLines("signs")) {
    if (line.left != 80) continue;  // the two lines after a bullet
    for (const Item& item : items) {
      const double middle = (item.y + item.height / 2) * 420;
      if (middle < line.top || middle > line.top + line.height) continue;
      EXPECT_GE(item.x * 760, line.left - 3) << "the bullet before \"" << line.words[0] << "\" read as \""
                                             << item.text << "\"";
    }
  }
}

// The sidebar's icons (a gear, an envelope, a ring, a star) give no item, the chart bars
// are glued to no number, and every word's box spans its own letters' row: never much
// taller than its line was drawn (the engine may read a sidebar item and a table row as
// one line), never far wider than its line.
TEST(Quistra, GivesNoItemForAnIconAndBoxesWhereTheWordsAreDrawn) {
  const support::RunResult run = quistra(requestFor(fileBytes(fixturePath("sidebar.png"))));
  EXPECT_EQ(run.err, "");
  const std::vector<Item> items = itemsOf(run.out);
  ASSERT_FALSE(items.empty());
  constexpr double kWidth = 760, kHeight = 320;
  std::ifstream icons(fixturePath("sidebar.icons"));
  for (int left, top, width, height; icons >> left >> top >> width >> height;) {
    for (const Item& item : items) {
      const double cx = (item.x + item.width / 2) * kWidth, cy = (item.y + item.height / 2) * kHeight;
      EXPECT_FALSE(cx >= left - 2 && cx <= left + width + 2 && cy >= top - 2 && cy <= top + height + 2)
          << "the icon at " << left << "," << top << " read as \"" << item.text << "\"";
    }
  }
  const std::vector<DrawnLine> lines = drawnLines("sidebar");
  for (const Item& item : items) {
    const double top = item.y * kHeight, bottom = (item.y + item.height) * kHeight;
    const double left = item.x * kWidth, right = (item.x + item.width) * kWidth;
    const auto line = std::find_if(lines.begin(), lines.end(), [&](const DrawnLine& l) {
      const double cy = (top + bottom) / 2, cx = (left + right) / 2;
      return cy >= l.top - 3 && cy <= l.top + l.height + 3 && cx >= l.left - 3 && cx <= l.left + l.width + 3;
    });
    ASSERT_NE(line, lines.end()) << "\"" << item.text << "\" lies on no drawn line";
    EXPECT_LE(bottom - top, 1.5 * line->height + 2) << item.text;
    EXPECT_LE(right, line->left + line->width + 4) << item.text << ": glued to what follows it";
  }
}

TEST(Quistra, ReadsNoWordOfALaterTiffPage) {
  const support::RunResult run = quistra(requestFor(fileBytes(fixturePath("multipage.tif"))));
  EXPECT_EQ(run.out.find("Appendix"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Budget"), std::string::npos) << run.out;
}

TEST(Quistra, AnswersNothingForImagesItCannotOrMustNotDecode) {
  const Bytes png = fileBytes(fixturePath("slide.png"));
  const Bytes jpeg = fileBytes(fixturePath("photo_page.jpg"));
  const std::string text = "plain text, not an image";
  const struct {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"20000 x 20000 PNG", fileBytes(fixturePath("oversized.png"))},
      {"truncated PNG", Bytes(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2))},
      {"truncated JPEG", Bytes(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() / 2))},
      {"PNG signature only", Bytes(png.begin(), png.begin() + 8)},
      {"text", Bytes(text.begin(), text.end())},
  };
  for (const auto& k : cases) {
    const support::RunResult run = quistra(requestFor(k.bytes));
    EXPECT_EQ(run.out, "{\"items\":[]}") << k.name;
    EXPECT_EQ(run.err, "") << k.name;
    EXPECT_EQ(run.status, 0) << k.name << ": " << support::describe(run);
  }
}

TEST(Quistra, AnswersTheSameWhateverTheEngineVariablesSay) {
  const std::string request = requestFor(fileBytes(fixturePath("ui_12px.png")));
  const support::RunResult plain = quistra(request);
  const std::vector<std::string> environment = {"TESSDATA_PREFIX=/nonexistent", "OMP_NUM_THREADS=8",
                                                "OMP_THREAD_LIMIT=16", "OMP_DYNAMIC=true", "LEPT_MSG_SEVERITY=1",
                                                "PATH=/usr/bin:/bin"};
  const support::RunResult changed = quistra(request, environment);
  EXPECT_EQ(changed.status, 0);
  EXPECT_EQ(changed.err, "");
  EXPECT_NE(plain.out, "{\"items\":[]}");
  EXPECT_EQ(changed.out, plain.out);
  // Leptonica asked to print everything still prints nothing.
  const Bytes png = fileBytes(fixturePath("slide.png"));
  const support::RunResult cut = quistra(requestFor(Bytes(png.begin(), png.begin() + 5000)), environment);
  EXPECT_EQ(cut.out, "{\"items\":[]}");
  EXPECT_EQ(cut.err, "");
}

// The OpenMP runtime reads OMP_* variables as it loads, before any code of the program
// runs, and prints about the ones it dislikes or is asked to show: it loads only in the
// helper, which starts with an empty environment.
TEST(Quistra, WritesNothingOnStandardErrorWhateverTheEnvironment) {
  const std::string request = requestFor(fileBytes(fixturePath("ui_12px.png")));
  const support::RunResult plain = quistra(request);
  ASSERT_NE(plain.out, "{\"items\":[]}");
  const std::vector<std::vector<std::string>> environments = {
      {"OMP_NUM_THREADS=abc"},
      {"OMP_DISPLAY_ENV=true"},
      {"OMP_DISPLAY_ENV=verbose", "OMP_DISPLAY_AFFINITY=true"},
      {"OMP_THREAD_LIMIT=-1", "OMP_PROC_BIND=sideways", "OMP_PLACES=nowhere", "OMP_STACKSIZE=lots"},
      {"OMP_WAIT_POLICY=eager", "GOMP_SPINCOUNT=forever", "OMP_MAX_ACTIVE_LEVELS=x", "OMP_DYNAMIC=maybe"},
      {"TESSDATA_PREFIX=/nonexistent", "LEPT_MSG_SEVERITY=1", "MALLOC_CHECK_=3", "LANG=tr_TR.UTF-8"},
  };
  for (std::vector<std::string> environment : environments) {
    const std::string what = environment.front();
    environment.push_back("PATH=/usr/bin:/bin");
    const support::RunResult run = quistra(request, environment);
    EXPECT_EQ(run.err, "") << what;
    EXPECT_EQ(run.status, 0) << what;
    EXPECT_EQ(run.out, plain.out) << what;
  }
}

TEST(Quistra, AnswersAlikeWithStandardErrorClosed) {
  // The engines' output is silenced by pointing the standard descriptors elsewhere and
  // back: a closed one must stay closed and must not take in a file opened meanwhile.
  const std::string request = requestFor(fileBytes(fixturePath("slide.png")));
  const support::RunResult open = quistra(request);
  const support::RunResult closed = quistra(request, std::nullopt, true);
  EXPECT_EQ(closed.status, 0);
  EXPECT_NE(open.out, "{\"items\":[]}");
  EXPECT_EQ(closed.out, open.out);
}

}  // namespace
}  // namespace quistra::testing
