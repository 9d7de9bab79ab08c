// The bands of a page (page_bands.h) read side by side: the engine starts once in the
// helper, which then forks a worker for each band but the first, reads the first
// itself, and gathers the workers' readings. A worker shares the engine's model with
// the helper (copy on write), is killed with it (PR_SET_PDEATHSIG), holds none of the
// helper's pipes to Quistra, gets an equal share of the processor time the helper has
// left, and sends its reading back on a pipe of its own, in the page message's form.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "text_recognition/engines/page_bands.h"
#include "text_recognition/engines/page_text.h"
#include "text_recognition/engines/pix_handle.h"
#include "text_recognition/engines/tesseract_page_reader.h"

namespace quistra::engines {

// What the engine reads on the page, band by band, the boxes in the page's pixels and
// the lines in band order; nullopt when the engine fails on any band (or a worker ends
// without its reading). `closedInWorkers`: descriptors a worker closes first thing.
std::optional<PageReading> readBands(TesseractPageReader& reader, PIX* page, const std::vector<Band>& bands,
                                     PageLayout layout, std::span<const int> closedInWorkers);

}  // namespace quistra::engines
