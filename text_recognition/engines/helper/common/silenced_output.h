// While one of these lives, whatever the process writes to its standard output and
// standard error goes to /dev/null. The engine libraries (Leptonica, libpng, libjpeg,
// libtiff, Tesseract) print their warnings there on bad input, and the program's
// streams carry only its own document. Both descriptors are restored, exactly as
// they were, when it ends. Only for the main thread while no other thread writes.
#pragma once

namespace quistra::engines {

class SilencedOutput {
 public:
  SilencedOutput();
  ~SilencedOutput();
  SilencedOutput(const SilencedOutput&) = delete;
  SilencedOutput& operator=(const SilencedOutput&) = delete;

 private:
  struct Saved {
    int target = -1;  // the descriptor silenced (1 or 2)
    int copy = -1;    // its original, or -1 when it was closed
    bool silenced = false;
  };
  Saved saved_[2];
};

}  // namespace quistra::engines
