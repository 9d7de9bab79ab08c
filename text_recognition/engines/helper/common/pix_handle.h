// Ownership of a Leptonica image: a PIX released with pixDestroy.
#pragma once

#include <memory>

#include <leptonica/allheaders.h>

namespace quistra::engines {

struct PixDeleter {
  void operator()(PIX* pix) const noexcept { pixDestroy(&pix); }
};

using PixHandle = std::unique_ptr<PIX, PixDeleter>;

}  // namespace quistra::engines
