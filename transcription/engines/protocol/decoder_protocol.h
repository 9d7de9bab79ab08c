// The messages between Velloran and its decoder helper (velloran-decoder), and how they
// travel. Each message is one frame: an 8-byte payload length, then the payload, which
// starts with the magic "VDC1" and the message's kind; numbers are in the machine's byte
// order, since both ends are built together.
//
//   Velloran -> worker   a chunk: the count of the samples of audio just before it, those
//                        samples, then the chunk's own (16 kHz). The audio before sets the
//                        engine's start state and is not decoded.
//   worker -> Velloran   the chunk's words: each its time range in ms from the chunk's
//                        start, the language model's odds of a sentence boundary around
//                        it (engine_word.h), and its text as the engine spells it
//   loader -> Velloran   the model loaded; the model did not load; a worker started (its
//                        pid); a worker could not be started (the errno); a worker ended
//                        (by a signal, or with an exit status other than 0)
//
// Velloran trusts nothing that comes back: a frame longer than its bound is refused
// unread, every count and length is checked against the bytes that are there, words
// must lie inside the chunk, in time order and not overlapping, their odds log
// probabilities from kLeastOdds to 0, each a non-empty text
// without a space or a control character, and a cut, an unknown kind or magic, or a byte left over
// makes the message none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "transcription/engines/protocol/engine_word.h"

namespace velloran::engines {

// The helper's descriptors: the loader's reports on 3, then one socket per worker from 4.
inline constexpr int kLoaderStatusFd = 3;
inline constexpr int kFirstWorkerFd = 4;
inline constexpr std::size_t kMaxWorkers = 64;

inline constexpr std::size_t kFrameHeaderSize = 8;
inline constexpr std::uint64_t kMaxChunkPayload = std::uint64_t{16} << 20;  // 8.7 minutes of samples
// The most audio before a chunk that a chunk message carries: 30 s.
inline constexpr std::size_t kMaxBeforeSamples = 30 * 16000;
inline constexpr std::uint64_t kMaxWordsPayload = std::uint64_t{1} << 20;
inline constexpr std::uint64_t kMaxStatusPayload = 64;
inline constexpr std::size_t kMaxWordBytes = 1024;

// A word may end this long after the chunk's last sample (the engine's last frame).
inline constexpr std::int64_t kWordEndSlackMs = 100;

struct LoaderStatus {
  // workerStarted: a worker runs (value: its pid, for the stall check); workerNotStarted:
  // a worker could not be forked (value: the errno).
  enum class Kind : std::uint32_t { loaded = 1, loadFailed = 2, workerEnded = 3, workerStarted = 4, workerNotStarted = 5 };
  Kind kind = Kind::loaded;
  std::uint32_t worker = 0;  // workerEnded, workerStarted, workerNotStarted: the worker's index
  bool exited = false;       // workerEnded: through exit (value: its status), else a signal (value)
  std::int32_t value = 0;
};

std::vector<std::uint8_t> frameHeader(std::uint64_t payloadSize);
std::uint64_t payloadSizeOf(std::span<const std::uint8_t, kFrameHeaderSize> header);

// The first bytes of a chunk's payload, for `beforeSamples` samples of audio before it; those
// samples, then the chunk's, follow as they are in memory.
std::vector<std::uint8_t> chunkPrefix(std::size_t beforeSamples);
inline constexpr std::size_t kChunkPrefixSize = 16;
struct ChunkMessage {
  std::vector<std::int16_t> before;   // the audio just before the chunk, oldest first
  std::vector<std::int16_t> samples;  // the chunk
};
// The audio of a chunk's payload, or nullopt when it is not one (or claims more audio before
// the chunk than kMaxBeforeSamples, or than it holds).
std::optional<ChunkMessage> parseChunkMessage(std::span<const std::uint8_t> payload);

std::vector<std::uint8_t> wordsMessage(const std::vector<EngineWord>& words);
// The words of a chunk of `chunkMs`, times still from the chunk's start; nullopt when
// the payload is not a words message that fits the chunk.
std::optional<std::vector<EngineWord>> parseWordsMessage(std::span<const std::uint8_t> payload, std::int64_t chunkMs);

std::vector<std::uint8_t> statusMessage(const LoaderStatus& status);
std::optional<LoaderStatus> parseStatusMessage(std::span<const std::uint8_t> payload);

// Blocking transfers of whole frames on a pipe or a socket. Writes never raise SIGPIPE on
// a socket (MSG_NOSIGNAL); on a pipe the writer ignores SIGPIPE.
bool writeFrame(int fd, std::initializer_list<std::span<const std::uint8_t>> pieces);
// end: the other side closed between frames; oversized: the frame announced a payload
// longer than maxPayload, which is left unread.
enum class FrameRead { frame, end, broken, oversized };
FrameRead readFrame(int fd, std::uint64_t maxPayload, std::vector<std::uint8_t>& payload);

}  // namespace velloran::engines
