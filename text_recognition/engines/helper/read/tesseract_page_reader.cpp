#include "text_recognition/engines/helper/read/tesseract_page_reader.h"

#include <string>
#include <system_error>
#include <vector>

#include <omp.h>
#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include "text_recognition/engines/helper/read/glyph_shapes.h"
#include "text_recognition/engines/helper/read/glued_words.h"
#include "text_recognition/engines/helper/read/icon_words.h"
#include "text_recognition/engines/helper/common/silenced_output.h"

#ifndef QUISTRA_TESSDATA
#error "QUISTRA_TESSDATA must name the folder of eng.traineddata"
#endif

namespace quistra::engines {
namespace {

// The engine's OpenMP parallel regions ask for several threads each, which takes
// nearly three times the CPU for the same wall time. With no active level of
// parallelism allowed, every region runs on the calling thread alone, whatever the
// OMP_* variables the caller set when libgomp loaded.
void runEngineOnOneThread() {
  omp_set_dynamic(0);
  omp_set_max_active_levels(0);
}

struct TextDeleter {
  void operator()(char* text) const noexcept { delete[] text; }
};

std::string text(tesseract::ResultIterator& it, tesseract::PageIteratorLevel level) {
  std::unique_ptr<char, TextDeleter> read(it.GetUTF8Text(level));
  return read ? std::string(read.get()) : std::string();
}

// The letters of the word the iterator is at, which it leaves at the word's last letter.
std::vector<ReadLetter> wordLetters(tesseract::ResultIterator& it) {
  std::vector<ReadLetter> letters;
  while (true) {
    ReadLetter letter;
    letter.text = text(it, tesseract::RIL_SYMBOL);
    PixelBox& b = letter.box;
    if (!it.BoundingBox(tesseract::RIL_SYMBOL, &b.left, &b.top, &b.right, &b.bottom)) return {};
    letters.push_back(std::move(letter));
    if (it.IsAtFinalElement(tesseract::RIL_WORD, tesseract::RIL_SYMBOL)) return letters;
    if (!it.Next(tesseract::RIL_SYMBOL)) return letters;
  }
}

PageReading pageReading(tesseract::TessBaseAPI& api, PIX* image, int width, int height) {
  PageReading page;
  page.width = width;
  page.height = height;
  std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
  if (!it || it->Empty(tesseract::RIL_WORD)) return page;
  // Each line's words as read (a dotted zero read as another glyph read "0" by its ink) and
  // their letters; once its line is whole, words glued at a space are cut, a lone S read
  // as a five and a monospace l read as an L read by their ink, and which of them are
  // icons is told (a zero read as a sign by its neighbours).
  std::vector<std::vector<ReadLetter>> letters;
  const auto finishLine = [&] {
    if (page.lines.empty()) return;
    std::vector<WordReading>& words = page.lines.back().words;
    words = withEllsRead(image, withEssesRead(image, withGluedWordsCut(image, std::move(words), letters)));
    letters.clear();
    std::vector<bool> icons;
    for (const WordReading& word : words) icons.push_back(isIconWord(word.text, word.confidence, word.box));
    const std::vector<bool> zeros = readZeros(words);
    std::vector<WordReading> kept;
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (!icons[i] || zeros[i]) kept.push_back(std::move(words[i]));
    }
    words = std::move(kept);
  };
  do {
    if (it->Empty(tesseract::RIL_WORD)) continue;
    if (page.lines.empty() || it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
      finishLine();
      page.lines.push_back(LineReading{it->Confidence(tesseract::RIL_TEXTLINE), {}});
    }
    WordReading word;
    word.text = text(*it, tesseract::RIL_WORD);
    word.confidence = it->Confidence(tesseract::RIL_WORD);
    PixelBox& b = word.box;
    if (!it->BoundingBox(tesseract::RIL_WORD, &b.left, &b.top, &b.right, &b.bottom)) continue;
    const bool mayBeCut = mayBeGlued(image, b);
    std::vector<ReadLetter> own = mayBeCut || mayHoldDottedZero(word.text) ? wordLetters(*it) : std::vector<ReadLetter>{};
    readDottedZeros(image, word, own);
    letters.push_back(mayBeCut ? std::move(own) : std::vector<ReadLetter>{});
    page.lines.back().words.push_back(std::move(word));
  } while (it->Next(tesseract::RIL_WORD));
  finishLine();
  return page;
}

}  // namespace

TesseractPageReader::TesseractPageReader() = default;

TesseractPageReader::~TesseractPageReader() {
  waitForStart();
  if (!api_) return;
  SilencedOutput silenced;
  api_->End();
  api_.reset();
}

bool TesseractPageReader::started() {
  if (api_) return true;
  if (startFailed_) return false;
  startFailed_ = true;
  runEngineOnOneThread();
  auto api = std::make_unique<tesseract::TessBaseAPI>();
  // debug_file first: it takes the messages that Init itself prints.
  if (!api->SetVariable("debug_file", "/dev/null")) return false;
  if (api->Init(QUISTRA_TESSDATA, "eng", tesseract::OEM_LSTM_ONLY) != 0) return false;
  // tessedit_do_invert is on unless a read asks otherwise (read()), although dark pages
  // come flipped: it is what reads white text on a dark bar or button inside a light page.
  api->SetPageSegMode(tesseract::PSM_AUTO);
  api_ = std::move(api);
  startFailed_ = false;
  return true;
}

bool TesseractPageReader::start() {
  waitForStart();
  SilencedOutput silenced;
  return started();
}

void TesseractPageReader::startAside() {
  if (starting_.joinable() || api_ || startFailed_) return;
  try {
    starting_ = std::thread([this] { started(); });
  } catch (const std::system_error&) {
    // No thread to be had: the engine starts on its first reading instead.
  }
}

void TesseractPageReader::waitForStart() {
  if (starting_.joinable()) starting_.join();
}

std::optional<PageReading> TesseractPageReader::read(PIX* page, PageLayout layout, bool inverted) {
  if (page == nullptr) return std::nullopt;
  waitForStart();
  SilencedOutput silenced;
  if (!started()) return std::nullopt;
  // The engine may have started on another thread: this one's OpenMP settings too.
  runEngineOnOneThread();
  api_->SetPageSegMode(layout == PageLayout::column  ? tesseract::PSM_SINGLE_COLUMN
                       : layout == PageLayout::block ? tesseract::PSM_SINGLE_BLOCK
                                                     : tesseract::PSM_AUTO);
  if (!api_->SetVariable("tessedit_do_invert", inverted ? "1" : "0")) return std::nullopt;
  api_->SetImage(page);
  if (api_->Recognize(nullptr) != 0) {
    api_->Clear();
    return std::nullopt;
  }
  PageReading reading = pageReading(*api_, page, pixGetWidth(page), pixGetHeight(page));
  api_->Clear();
  return reading;
}

}  // namespace quistra::engines
