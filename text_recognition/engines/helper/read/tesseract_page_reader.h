// Tesseract's LSTM engine with its English model, reading a prepared page in automatic
// page segmentation or as one column, one engine thread, every message of the engine
// silenced. The model folder is fixed when the program is built (QUISTRA_TESSDATA),
// so no environment variable changes which model is read.
#pragma once

#include <memory>
#include <optional>
#include <thread>

#include "text_recognition/engines/protocol/page_text.h"
#include "text_recognition/engines/helper/common/pix_handle.h"

namespace tesseract {
class TessBaseAPI;
}

namespace quistra::engines {

// How the engine finds the lines: its full page layout (columns, blocks, rotated
// text); one column of lines of any size, which reads a screen's blocks more fully (the
// page layout drops whole table columns and lines it takes for pictures); or one block
// of uniform lines, which reads what the column finds nothing in (a narrow column of
// right-aligned numbers) but takes more noise for text.
enum class PageLayout { automatic, column, block };

class TesseractPageReader {
 public:
  TesseractPageReader();
  ~TesseractPageReader();
  TesseractPageReader(const TesseractPageReader&) = delete;
  TesseractPageReader& operator=(const TesseractPageReader&) = delete;

  // The lines and words read on the page, in the engine's order (an empty list for a
  // page without text), or nullopt when the engine cannot start or fails. The engine
  // is started on the first call (unless startAside started it) and kept for later
  // ones. Writes nothing to standard output or standard error. From one thread only.
  // `inverted`: whether a line the engine reads unsurely is read again inverted (white
  // text on a dark bar or button); a screen-share frame's tiny text, its grounds already
  // made white, is read once: most of its lines are unsure, and their second reading
  // took a fifth of the time.
  std::optional<PageReading> read(PIX* page, PageLayout layout = PageLayout::automatic, bool inverted = true);

  // Starts the engine now (before a fork, so that workers share it); whether it runs.
  bool start();

  // Starts the engine on a thread of its own, so that the page is decoded and prepared
  // meanwhile (the model takes about a tenth of a second to load). The next call of read,
  // start or the destructor waits for it. For a process whose standard output and error
  // are /dev/null already (the engine helper): the engine's own messages go to its debug
  // file, and nothing is silenced on that thread.
  void startAside();

 private:
  bool started();
  void waitForStart();

  std::unique_ptr<tesseract::TessBaseAPI> api_;
  bool startFailed_ = false;
  std::thread starting_;
};

}  // namespace quistra::engines
