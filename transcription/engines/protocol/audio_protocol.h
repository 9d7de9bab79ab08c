// The messages between Velloran and its audio helper (velloran-audio), which reads the
// audio file with FFmpeg in a process of its own. Frames as in decoder_protocol.h (an
// 8-byte payload length, then the payload); each payload starts with the magic "VAU1" and
// the message's kind. Numbers are in the machine's byte order (both ends are built
// together).
//
//   opened    the file is a media file with an audio track that can be decoded; its rate
//   samples   the next 16 kHz mono 16-bit samples (at most kMaxAudioSamples)
//   end       the file is read through: how many samples at its own rate, and that rate
//   failed    the file could not be opened, or could not be read further: the reason
//
// Velloran trusts nothing that comes back: a frame longer than its bound is refused
// unread, and a cut, an unknown kind or a byte left over makes the message none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velloran::engines {

// The helper's descriptors: the audio file on 3 (opened by Velloran, read only), its
// messages on 4.
inline constexpr int kAudioFileFd = 3;
inline constexpr int kAudioMessagesFd = 4;

inline constexpr std::size_t kMaxAudioSamples = 16384;
inline constexpr std::size_t kMaxAudioReasonBytes = 4096;
inline constexpr std::uint64_t kMaxAudioPayload = 16 + 2 * kMaxAudioSamples + kMaxAudioReasonBytes;

// The sample rates a file may have: below the lowest, speech has no band left to hear
// (telephone audio is 8 kHz), and the rates outside say nothing true about a recording.
inline constexpr int kLowestSourceRate = 4000;
inline constexpr int kHighestSourceRate = 768000;

struct AudioMessage {
  enum class Kind : std::uint32_t { opened = 1, samples = 2, end = 3, failed = 4 };
  Kind kind = Kind::opened;
  std::int32_t rate = 0;            // opened, end
  std::int64_t sourceSamples = 0;   // end
  bool whileOpening = false;        // failed: the file could not be opened (else: read)
  std::string reason;               // failed
  std::vector<std::int16_t> samples;  // samples
};

std::vector<std::uint8_t> audioMessage(const AudioMessage& message);
std::optional<AudioMessage> parseAudioMessage(std::span<const std::uint8_t> payload);

}  // namespace velloran::engines
