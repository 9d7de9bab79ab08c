/*
 * Builds and parses the chunk, words and status messages, and moves them over a descriptor as
 * frames: an 8-byte payload size, then the payload. Each message opens with the magic and its
 * kind, written by start and checked by Fields::header. The parsers read fields in the order the
 * builders put them, check every count before allocating by it, and return nothing at all when one
 * check fails. writeFrame and readFrame know nothing of the contents; they deal with partial
 * transfers and interrupted calls, and readFrame also with the size limit.
 */
#include "transcription/engines/protocol/decoder_protocol.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace velloran::engines {
namespace {

constexpr std::uint32_t kMagic = 0x31434456;  // "VDC1" in memory on a little-endian machine
constexpr std::uint32_t kChunkKind = 1;
constexpr std::uint32_t kWordsKind = 2;
constexpr std::uint32_t kStatusKind = 3;

template <typename T>
void put(std::vector<std::uint8_t>& out, T value) {
  const std::size_t at = out.size();
  out.resize(at + sizeof value);
  std::memcpy(out.data() + at, &value, sizeof value);
}

// Reads fields off a payload; once a read fails, every later one fails too.
class Fields {
 public:
  explicit Fields(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  template <typename T>
  bool get(T& value) {
    // The assignment is the returned value: it answers false and also blocks all later reads, so
    // callers can chain gets and test once.
    if (!ok_ || bytes_.size() < sizeof value) return ok_ = false;
    std::memcpy(&value, bytes_.data(), sizeof value);
    bytes_ = bytes_.subspan(sizeof value);
    return true;
  }
  // The result is a view into the payload, not a copy, so it is valid only as long as the
  // payload's bytes are.
  bool take(std::size_t size, std::span<const std::uint8_t>& into) {
    if (!ok_ || bytes_.size() < size) return ok_ = false;
    into = bytes_.first(size);
    bytes_ = bytes_.subspan(size);
    return true;
  }
  // A wrong magic or kind returns false without clearing ok_, so the caller has to test this
  // result; done() alone would not show it.
  bool header(std::uint32_t kind) {
    std::uint32_t magic = 0;
    std::uint32_t found = 0;
    return get(magic) && get(found) && magic == kMagic && found == kind;
  }
  std::size_t left() const { return bytes_.size(); }
  bool done() const { return ok_ && bytes_.empty(); }

 private:
  std::span<const std::uint8_t> bytes_;
  bool ok_ = true;
};

std::vector<std::uint8_t> start(std::uint32_t kind) {
  std::vector<std::uint8_t> out;
  put(out, kMagic);
  put(out, kind);
  return out;
}

// writeAll needs to know this because send works on sockets only, while write cannot take
// MSG_NOSIGNAL. With that flag a closed peer gives an error return instead of a SIGPIPE, which by
// default ends the process.
bool isSocket(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
}

bool writeAll(int fd, bool socket, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written =
        socket ? ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) : ::write(fd, bytes.data(), bytes.size());
    // A call may take only part of the bytes, so the loop goes on with the rest. When it fails,
    // earlier bytes may already be on their way.
    if (written > 0) {
      bytes = bytes.subspan(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else {
      return false;
    }
  }
  return true;
}

// Reads exactly `size` bytes: how many it got before the end or an error.
std::size_t readExactly(int fd, std::uint8_t* into, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, into + got, size - got);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  return got;
}

}  // namespace

std::vector<std::uint8_t> frameHeader(std::uint64_t payloadSize) {
  std::vector<std::uint8_t> out;
  put(out, payloadSize);
  return out;
}

std::uint64_t payloadSizeOf(std::span<const std::uint8_t, kFrameHeaderSize> header) {
  std::uint64_t size = 0;
  std::memcpy(&size, header.data(), sizeof size);
  return size;
}

// Only the fixed part of the message. The same frame must go on with the samples before the chunk,
// beforeSamples of them, and then the chunk's own, which is how parseChunkMessage splits them.
std::vector<std::uint8_t> chunkPrefix(std::size_t beforeSamples) {
  std::vector<std::uint8_t> out = start(kChunkKind);
  put(out, static_cast<std::uint64_t>(beforeSamples));
  return out;
}

std::optional<ChunkMessage> parseChunkMessage(std::span<const std::uint8_t> payload) {
  Fields fields(payload);
  std::uint64_t before = 0;
  // before is compared in 64 bits, ahead of any cast or resize. With 1000 samples in the payload
  // and before at 200, the first 200 go to message.before and the other 800 to message.samples.
  if (!fields.header(kChunkKind) || !fields.get(before) || fields.left() % sizeof(std::int16_t) != 0 ||
      before > kMaxBeforeSamples || before > fields.left() / sizeof(std::int16_t)) {
    return std::nullopt;
  }
  const std::size_t total = fields.left() / sizeof(std::int16_t);
  // kChunkPrefixSize has to equal what was read above: 4 bytes of magic, 4 of kind and 8 of count.
  const std::uint8_t* at = payload.data() + kChunkPrefixSize;
  ChunkMessage message;
  message.before.resize(static_cast<std::size_t>(before));
  message.samples.resize(total - message.before.size());
  if (!message.before.empty()) std::memcpy(message.before.data(), at, message.before.size() * sizeof(std::int16_t));
  if (!message.samples.empty()) {
    std::memcpy(message.samples.data(), at + message.before.size() * sizeof(std::int16_t),
                message.samples.size() * sizeof(std::int16_t));
  }
  return message;
}

std::vector<std::uint8_t> wordsMessage(const std::vector<EngineWord>& words) {
  std::vector<std::uint8_t> out = start(kWordsKind);
  put(out, static_cast<std::uint32_t>(words.size()));
  for (const EngineWord& word : words) {
    // parseWordsMessage refuses the whole message over one longer word, so the text is cut here.
    const std::size_t length = std::min(word.text.size(), kMaxWordBytes);
    put(out, word.startMs);
    put(out, word.endMs);
    put(out, word.odds.endAfter);
    put(out, word.odds.startHere);
    put(out, word.odds.goOn);
    put(out, static_cast<std::uint32_t>(length));
    out.insert(out.end(), word.text.begin(), word.text.begin() + static_cast<std::ptrdiff_t>(length));
  }
  return out;
}

std::optional<std::vector<EngineWord>> parseWordsMessage(std::span<const std::uint8_t> payload, std::int64_t chunkMs) {
  Fields fields(payload);
  std::uint32_t count = 0;
  if (!fields.header(kWordsKind) || !fields.get(count)) return std::nullopt;
  constexpr std::size_t kSmallestWord = 2 * sizeof(std::int64_t) + 3 * sizeof(std::int32_t) + sizeof(std::uint32_t);
  // A word takes at least 16 + 12 + 4 = 32 bytes, so 320 bytes left allow a count of 10 at most.
  // This keeps a wrong count from reserving more memory than the payload can justify.
  if (count > fields.left() / kSmallestWord) return std::nullopt;
  std::vector<EngineWord> words;
  words.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    EngineWord word;
    std::uint32_t length = 0;
    std::span<const std::uint8_t> text;
    if (!fields.get(word.startMs) || !fields.get(word.endMs) || !fields.get(word.odds.endAfter) ||
        !fields.get(word.odds.startHere) || !fields.get(word.odds.goOn) || !fields.get(length) ||
        length > kMaxWordBytes || !fields.take(length, text)) {
      return std::nullopt;
    }
    // Log probabilities: none above 0 (a probability above 1), none below the least sent.
    for (const std::int32_t odds : {word.odds.endAfter, word.odds.startHere, word.odds.goOn}) {
      if (odds > 0 || odds < kLeastOdds) return std::nullopt;
    }
    // In time order, none overlapping the one before (as the engine's segmentation is).
    const std::int64_t earliest = words.empty() ? 0 : words.back().endMs;
    // After a word ending at 500 the next may start at 500 but not at 499. A word may have zero
    // length, and its end may pass the chunk's by up to kWordEndSlackMs.
    if (word.startMs < earliest || word.endMs < word.startMs || word.endMs > chunkMs + kWordEndSlackMs) {
      return std::nullopt;
    }
    // One word as a dictionary spells it: not empty, no space or control character.
    if (text.empty() || std::any_of(text.begin(), text.end(), [](std::uint8_t c) { return c <= 0x20 || c == 0x7f; })) {
      return std::nullopt;
    }
    word.text.assign(text.begin(), text.end());
    words.push_back(std::move(word));
  }
  // Bytes left after the last counted word also make the message invalid.
  if (!fields.done()) return std::nullopt;
  return words;
}

std::vector<std::uint8_t> statusMessage(const LoaderStatus& status) {
  std::vector<std::uint8_t> out = start(kStatusKind);
  put(out, static_cast<std::uint32_t>(status.kind));
  put(out, status.worker);
  put(out, static_cast<std::uint32_t>(status.exited ? 1 : 0));
  put(out, status.value);
  return out;
}

std::optional<LoaderStatus> parseStatusMessage(std::span<const std::uint8_t> payload) {
  Fields fields(payload);
  std::uint32_t kind = 0;
  std::uint32_t exited = 0;
  LoaderStatus status;
  if (!fields.header(kStatusKind) || !fields.get(kind) || !fields.get(status.worker) || !fields.get(exited) ||
      !fields.get(status.value) || !fields.done()) {
    return std::nullopt;
  }
  // Checked before the cast below, so that status.kind never holds a number outside 1 to 5.
  if (kind < 1 || kind > 5 || exited > 1) return std::nullopt;
  status.kind = static_cast<LoaderStatus::Kind>(kind);
  status.exited = exited == 1;
  return status;
}

// The sizes are summed first because the header goes out ahead of the pieces, which are then sent
// one by one without being joined in memory. One frame takes several writes, so two threads must
// not write frames to the same descriptor at once. After false the frame may be partly sent.
bool writeFrame(int fd, std::initializer_list<std::span<const std::uint8_t>> pieces) {
  std::uint64_t size = 0;
  for (const auto& piece : pieces) size += piece.size();
  const bool socket = isSocket(fd);
  if (!writeAll(fd, socket, frameHeader(size))) return false;
  for (const auto& piece : pieces) {
    if (!writeAll(fd, socket, piece)) return false;
  }
  return true;
}

FrameRead readFrame(int fd, std::uint64_t maxPayload, std::vector<std::uint8_t>& payload) {
  std::uint8_t header[kFrameHeaderSize];
  const std::size_t got = readExactly(fd, header, sizeof header);
  // The stream may end only between frames; a header or payload that stops partway is broken.
  if (got == 0) return FrameRead::end;
  if (got < sizeof header) return FrameRead::broken;
  const std::uint64_t size = payloadSizeOf(std::span<const std::uint8_t, kFrameHeaderSize>(header));
  // Tested before the resize, so the announced size cannot cause a large allocation. The payload
  // stays unread, so the next read would not start at a header.
  if (size > maxPayload) return FrameRead::oversized;
  payload.resize(static_cast<std::size_t>(size));
  // A size of 0 passes as a frame with an empty payload. On broken, payload may be only partly
  // filled.
  if (readExactly(fd, payload.data(), payload.size()) < payload.size()) return FrameRead::broken;
  return FrameRead::frame;
}

}  // namespace velloran::engines
