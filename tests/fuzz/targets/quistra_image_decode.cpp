// Arbitrary bytes through the real image decoder (Leptonica with libpng, libjpeg, libtiff,
// giflib, libwebp, OpenJPEG). It must return an image within the size limits or nothing,
// and write nothing to standard output or standard error whatever the bytes.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "text_recognition/engines/helper/decode/image_decoder.h"

namespace {

// Standard output and standard error point at memory files while the decoder runs, so
// that anything it writes is seen.
struct WatchedOutput {
  int memory = memfd_create("decoder-output", 0);
  int saved[2] = {dup(1), dup(2)};

  void watch() {
    std::fflush(stdout);
    dup2(memory, 1);
    dup2(memory, 2);
  }
  // The number of bytes written while watched; the real streams are back afterwards.
  off_t restore() {
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(saved[0], 1);
    dup2(saved[1], 2);
    off_t written = lseek(memory, 0, SEEK_END);
    if (written > 0) {
      ftruncate(memory, 0);
      lseek(memory, 0, SEEK_SET);
    }
    return written;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static WatchedOutput output;
  output.watch();
  quistra::engines::PixHandle pix = quistra::engines::decodedFirstImage(std::span<const std::uint8_t>(data, size));
  off_t written = output.restore();
  if (written > 0) {
    std::fprintf(stderr, "FINDING: the decoder wrote %lld bytes to standard output or standard error\n",
                 static_cast<long long>(written));
    std::abort();
  }
  if (pix && !quistra::engines::fitsImageLimits(pixGetWidth(pix.get()), pixGetHeight(pix.get()))) {
    std::fprintf(stderr, "FINDING: an image beyond the limits came back (%d x %d)\n", pixGetWidth(pix.get()),
                 pixGetHeight(pix.get()));
    std::abort();
  }
  return 0;
}
