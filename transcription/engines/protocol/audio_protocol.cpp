/*
 * Packs an AudioMessage into bytes and reads it back. audioMessage writes the magic, the kind and
 * then that kind's fields, and parseAudioMessage reads them in the same order, so a change to one
 * needs the same change in the other. get shortens the span it reads from, which lets the parser
 * tell a cut message from one with bytes left over. Samples and the reason carry no length of
 * their own: they fill the rest of the payload.
 */
#include "transcription/engines/protocol/audio_protocol.h"

#include <cstring>

namespace velloran::engines {
namespace {

constexpr std::uint32_t kMagic = 0x31554156;  // "VAU1" in memory on a little-endian machine

template <typename T>
void put(std::vector<std::uint8_t>& out, T value) {
  const std::size_t at = out.size();
  out.resize(at + sizeof value);
  std::memcpy(out.data() + at, &value, sizeof value);
}

template <typename T>
bool get(std::span<const std::uint8_t>& bytes, T& value) {
  if (bytes.size() < sizeof value) return false;
  std::memcpy(&value, bytes.data(), sizeof value);
  bytes = bytes.subspan(sizeof value);
  return true;
}

}  // namespace

std::vector<std::uint8_t> audioMessage(const AudioMessage& message) {
  std::vector<std::uint8_t> out;
  put(out, kMagic);
  put(out, static_cast<std::uint32_t>(message.kind));
  switch (message.kind) {
    case AudioMessage::Kind::opened:
      put(out, message.rate);
      break;
    case AudioMessage::Kind::samples: {
      const std::size_t at = out.size();
      out.resize(at + message.samples.size() * sizeof(std::int16_t));
      if (!message.samples.empty()) std::memcpy(out.data() + at, message.samples.data(), out.size() - at);
      break;
    }
    case AudioMessage::Kind::end:
      put(out, message.sourceSamples);
      put(out, message.rate);
      break;
    case AudioMessage::Kind::failed: {
      put(out, static_cast<std::uint32_t>(message.whileOpening ? 1 : 0));
      // Cut to the length the parser accepts, as a longer reason would make it refuse the whole
      // message.
      const std::string reason = message.reason.substr(0, kMaxAudioReasonBytes);
      out.insert(out.end(), reason.begin(), reason.end());
      break;
    }
  }
  return out;
}

std::optional<AudioMessage> parseAudioMessage(std::span<const std::uint8_t> payload) {
  std::uint32_t magic = 0;
  std::uint32_t kind = 0;
  if (!get(payload, magic) || !get(payload, kind) || magic != kMagic) return std::nullopt;
  AudioMessage message;
  // The raw number is matched before kind is set, so kind only gets values the enum names.
  switch (kind) {
    case 1:
      message.kind = AudioMessage::Kind::opened;
      if (!get(payload, message.rate) || !payload.empty()) return std::nullopt;
      return message;
    case 2:
      message.kind = AudioMessage::Kind::samples;
      // 32768 bytes are 16384 samples, the most allowed; an odd byte count means a sample was cut
      // in half.
      if (payload.size() % sizeof(std::int16_t) != 0 || payload.size() / sizeof(std::int16_t) > kMaxAudioSamples) {
        return std::nullopt;
      }
      message.samples.resize(payload.size() / sizeof(std::int16_t));
      if (!payload.empty()) std::memcpy(message.samples.data(), payload.data(), payload.size());
      return message;
    case 3:
      message.kind = AudioMessage::Kind::end;
      if (!get(payload, message.sourceSamples) || !get(payload, message.rate) || !payload.empty() ||
          message.sourceSamples < 0) {
        return std::nullopt;
      }
      return message;
    case 4: {
      message.kind = AudioMessage::Kind::failed;
      std::uint32_t opening = 0;
      // The flag has to be exactly 0 or 1; an empty reason is accepted.
      if (!get(payload, opening) || opening > 1 || payload.size() > kMaxAudioReasonBytes) return std::nullopt;
      message.whileOpening = opening == 1;
      message.reason.assign(reinterpret_cast<const char*>(payload.data()), payload.size());
      return message;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace velloran::engines
