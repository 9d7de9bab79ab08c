// Audio for the engine tests, made at test time from the recordings of
// pocketsphinx-testdata with sox and ffmpeg, in a folder removed afterwards.
#pragma once

#include <string>

#include "tests/support/scratch_folder.h"

namespace velloran::testing {

using support::ScratchFolder;

inline const std::string kTestData = "/usr/share/pocketsphinx/test/data";
// "he was not an ill disposed young man", 2.99 s, 16 kHz mono.
inline const std::string kShortSentence = kTestData + "/librivox/sense_and_sensibility_01_austen_64kb-0880.wav";
// "he might even have been made amiable himself", 3.29 s.
inline const std::string kSecondSentence = kTestData + "/librivox/sense_and_sensibility_01_austen_64kb-0930.wav";
// "seven of clubs", 1.54 s.
inline const std::string kCards = kTestData + "/cards/003.wav";

// Runs a shell command line (sh -c) quietly; true when it succeeded.
bool runQuietly(const std::string& command);

// The text in single quotes for the shell.
std::string quoted(const std::string& text);

}  // namespace velloran::testing
