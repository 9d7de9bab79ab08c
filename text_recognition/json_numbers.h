// JSON numbers the request's reader cannot represent. The grammar puts no bound on a
// number, but the reader refuses integers beyond 64 bits and magnitudes beyond a double
// (a 20-digit identifier, 1e999) as it refuses malformed ones. Members other than "image"
// are ignored whatever they hold, so such numbers must not make a request unusable.
#pragma once

#include <cstddef>
#include <string>

namespace quistra {

// Overwrites every number of the JSON text json[0, length), outside strings, with "0"
// and spaces to its own length, so that the reader accepts the document wherever the
// numbers alone stopped it; strings, and so the image text, are left as they are. False,
// with the text partly rewritten, when a number is not one by the JSON grammar
// (-?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?): the document is malformed anyway.
bool neutralizeNumbers(std::string& json, std::size_t length);

}  // namespace quistra
