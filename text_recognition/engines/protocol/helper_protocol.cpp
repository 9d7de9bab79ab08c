/*
 * Builds and parses the payloads that pass between the two processes. Each message function fills
 * a PayloadWriter, which starts the payload with the magic and the kind, and its parser takes the
 * same fields in the same order through a PayloadReader that checks both. A change to the fields
 * of one side therefore has to be made in the other too. Failure is sticky in the reader, so a
 * parser can chain its takes and test once. The length field of a frame is handled apart, by
 * frameHeader and payloadSizeOf.
 */
#include "text_recognition/engines/protocol/helper_protocol.h"

#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

namespace quistra::engines {
namespace {

// Appends plain numbers and texts to a payload.
class PayloadWriter {
 public:
  // Five bytes open every payload: four of magic, one of kind.
  explicit PayloadWriter(MessageKind kind) {
    put(kProtocolMagic);
    put(static_cast<std::uint8_t>(kind));
  }

  // The type of the argument sets the width on the wire, which is why callers cast to fixed-width
  // types first. memcpy is used because fields are packed without padding and may land on
  // unaligned offsets.
  template <typename T>
  void put(T value) {
    static_assert(std::is_trivially_copyable_v<T>);
    const std::size_t at = bytes_.size();
    bytes_.resize(at + sizeof value);
    std::memcpy(bytes_.data() + at, &value, sizeof value);
  }

  // A 32-bit byte count, then the bytes without a terminator; an empty text is four zero bytes.
  void putText(const std::string& text) {
    put(static_cast<std::uint32_t>(text.size()));
    const std::size_t at = bytes_.size();
    bytes_.resize(at + text.size());
    if (!text.empty()) std::memcpy(bytes_.data() + at, text.data(), text.size());
  }

  // Gives the buffer away, so it must be the last call on a writer.
  std::vector<std::uint8_t> take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Takes plain numbers and texts from a payload; once anything is missing every later
// take fails too.
class PayloadReader {
 public:
  // A reader past the magic and the kind, which must be `kind`.
  PayloadReader(std::span<const std::uint8_t> payload, MessageKind kind) : rest_(payload) {
    std::uint32_t magic = 0;
    std::uint8_t found = 0;
    // take already consults ok_ here, which works because its initializer runs before this body. A
    // wrong magic or kind leaves the reader failed from the start.
    ok_ = take(magic) && take(found) && magic == kProtocolMagic && found == static_cast<std::uint8_t>(kind);
  }

  template <typename T>
  bool take(T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    // The assignment is also the returned value: it records the failure and reports it. The
    // caller's variable is then left as it was.
    if (!ok_ || rest_.size() < sizeof value) return ok_ = false;
    std::memcpy(&value, rest_.data(), sizeof value);
    rest_ = rest_.subspan(sizeof value);
    return true;
  }

  bool takeText(std::string& text) {
    std::uint32_t size = 0;
    // The stated size is compared with the bytes left before anything is copied, so a huge size in
    // a short payload allocates nothing.
    if (!take(size) || rest_.size() < size) return ok_ = false;
    text.assign(reinterpret_cast<const char*>(rest_.data()), size);
    rest_ = rest_.subspan(size);
    return true;
  }

  // Whether `count` more items of at least `each` bytes can be there.
  bool couldHold(std::uint64_t count, std::size_t each) const { return ok_ && count <= rest_.size() / each; }

  bool ok() const { return ok_; }
  // Parsers end on this rather than ok(), so that leftover bytes make a message invalid.
  bool finished() const { return ok_ && rest_.empty(); }
  std::span<const std::uint8_t> rest() const { return rest_; }

 private:
  std::span<const std::uint8_t> rest_;
  bool ok_ = true;
};

// The fewest bytes a line and a word take on the wire.
constexpr std::size_t kLineBytes = sizeof(float) + sizeof(std::uint32_t);
constexpr std::size_t kWordBytes = 4 * sizeof(std::int32_t) + sizeof(std::uint32_t);

}  // namespace

std::vector<std::uint8_t> frameHeader(std::uint64_t payloadSize) {
  std::vector<std::uint8_t> header(kFrameHeaderSize);
  std::memcpy(header.data(), &payloadSize, sizeof payloadSize);
  return header;
}

// The fixed extent of the span guarantees the eight bytes that memcpy reads.
std::uint64_t payloadSizeOf(std::span<const std::uint8_t, kFrameHeaderSize> header) {
  std::uint64_t size = 0;
  std::memcpy(&size, header.data(), sizeof size);
  return size;
}

std::vector<std::uint8_t> imageMessagePrefix() { return PayloadWriter(MessageKind::image).take(); }

// The result is a view into the payload, which must outlive it. A payload with nothing after its
// prefix gives an empty span, not nullopt.
std::optional<std::span<const std::uint8_t>> parseImageMessage(std::span<const std::uint8_t> payload) {
  PayloadReader reader(payload, MessageKind::image);
  if (!reader.ok()) return std::nullopt;
  return reader.rest();
}

std::vector<std::uint8_t> decodingMessage(const Decoding& decoding) {
  PayloadWriter writer(MessageKind::decoding);
  writer.put(static_cast<std::uint8_t>(decoding.hasImage));
  writer.put(decoding.width);
  writer.put(decoding.height);
  return writer.take();
}

std::optional<Decoding> parseDecodingMessage(std::span<const std::uint8_t> payload) {
  PayloadReader reader(payload, MessageKind::decoding);
  std::uint8_t hasImage = 0;
  Decoding decoding;
  // The flag must be exactly 0 or 1; another value is refused rather than read as true.
  if (!reader.take(hasImage) || !reader.take(decoding.width) || !reader.take(decoding.height) ||
      !reader.finished() || hasImage > 1) {
    return std::nullopt;
  }
  decoding.hasImage = hasImage == 1;
  // Without an image the size carries no meaning and is not checked.
  if (decoding.hasImage && (decoding.width <= 0 || decoding.height <= 0)) return std::nullopt;
  return decoding;
}

std::vector<std::uint8_t> readingMessage(const RecognitionSettings& settings) {
  PayloadWriter writer(MessageKind::reading);
  writer.put(static_cast<std::uint8_t>(settings.recognitionLevel));
  writer.put(static_cast<std::uint8_t>(settings.usesLanguageCorrection));
  return writer.take();
}

std::optional<RecognitionSettings> parseReadingMessage(std::span<const std::uint8_t> payload) {
  PayloadReader reader(payload, MessageKind::reading);
  std::uint8_t level = 0, correction = 0;
  // The range check comes before the cast below, so no value above 1 is turned into a
  // RecognitionLevel.
  if (!reader.take(level) || !reader.take(correction) || !reader.finished() || level > 1 || correction > 1) {
    return std::nullopt;
  }
  return RecognitionSettings{static_cast<RecognitionLevel>(level), correction == 1};
}

std::vector<std::uint8_t> pageMessage(const std::optional<PageReading>& page) {
  PayloadWriter writer(MessageKind::page);
  writer.put(static_cast<std::uint8_t>(page.has_value()));
  // An unread page is complete with its zero flag, six bytes in all.
  if (!page) return writer.take();
  writer.put(static_cast<std::int32_t>(page->width));
  writer.put(static_cast<std::int32_t>(page->height));
  writer.put(static_cast<std::uint32_t>(page->lines.size()));
  for (const LineReading& line : page->lines) {
    writer.put(line.confidence);
    writer.put(static_cast<std::uint32_t>(line.words.size()));
    for (const WordReading& word : line.words) {
      writer.put(static_cast<std::int32_t>(word.box.left));
      writer.put(static_cast<std::int32_t>(word.box.top));
      writer.put(static_cast<std::int32_t>(word.box.right));
      writer.put(static_cast<std::int32_t>(word.box.bottom));
      writer.putText(word.text);
    }
  }
  return writer.take();
}

std::optional<std::optional<PageReading>> parsePageMessage(std::span<const std::uint8_t> payload) {
  PayloadReader reader(payload, MessageKind::page);
  std::uint8_t read = 0;
  if (!reader.take(read) || read > 1) return std::nullopt;
  if (read == 0) {
    if (!reader.finished()) return std::nullopt;
    // The explicit type gives a filled outer optional around an empty inner one: a valid message
    // saying the page was not read. A plain nullopt would mean a malformed message.
    return std::optional<PageReading>();
  }
  PageReading page;
  std::int32_t width = 0, height = 0;
  std::uint32_t lineCount = 0;
  // The count is tested before the resize below, which would otherwise allocate whatever number
  // was received. A line takes at least 8 bytes, so 80 remaining bytes allow at most 10 lines.
  if (!reader.take(width) || !reader.take(height) || !reader.take(lineCount) ||
      !reader.couldHold(lineCount, kLineBytes)) {
    return std::nullopt;
  }
  page.width = width;
  page.height = height;
  page.lines.resize(lineCount);
  for (LineReading& line : page.lines) {
    std::uint32_t wordCount = 0;
    // The same guard for words, at 20 bytes or more each: 100 bytes left allow at most 5.
    if (!reader.take(line.confidence) || !reader.take(wordCount) || !reader.couldHold(wordCount, kWordBytes)) {
      return std::nullopt;
    }
    line.words.resize(wordCount);
    for (WordReading& word : line.words) {
      std::int32_t left = 0, top = 0, right = 0, bottom = 0;
      if (!reader.take(left) || !reader.take(top) || !reader.take(right) || !reader.take(bottom) ||
          !reader.takeText(word.text)) {
        return std::nullopt;
      }
      word.box = PixelBox{left, top, right, bottom};
    }
  }
  if (!reader.finished()) return std::nullopt;
  return std::optional<PageReading>(std::move(page));
}

}  // namespace quistra::engines
