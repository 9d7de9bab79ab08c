// One run of Quistra: the request from standard input, the recognition, the response
// on standard output.
#pragma once

#include "text_recognition/recognizer.h"

namespace quistra {

// Reads the request from inFd to its end, recognizes its image with `recognizer` and
// writes the response to outFd in one piece: the items in reading order, or the empty
// response when anything fails (unreadable input, an unusable request, base64 that is
// not strict, bytes that hold no image, failed recognition, even a failed allocation).
// Writes nothing else anywhere, standard error included. Returns the exit status,
// always 0.
int runQuistra(Recognizer& recognizer, int inFd, int outFd);

}  // namespace quistra
