/*
 * Decodes the audio track of a media file with FFmpeg and hands it out as mono 16-bit samples at
 * the engine rate. The constructor checks the file, opens container and codec and leaves the
 * decoder ready; read then pulls frames, feeding packets whenever the decoder runs dry, and
 * converts them onto the caller's vector. After the last frame, one more conversion empties the
 * resampler. The State struct owns the FFmpeg objects and the progress flags, and the failures
 * found here leave as SpeechServiceError with the path in the message.
 */
#include "transcription/engines/audio_reader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "transcription/engines/engine_logs.h"
#include "transcription/speech_service.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libswresample/swresample.h>
}

namespace velloran::engines {
namespace {

std::string ffmpegReason(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

[[noreturn]] void failToOpen(const std::string& path, const std::string& reason) {
  throw SpeechServiceError("The audio file \"" + path + "\" could not be opened: " + reason + ".");
}

[[noreturn]] void failToRead(const std::string& path, const std::string& reason) {
  throw SpeechServiceError("The audio file \"" + path + "\" could not be read: " + reason + ".");
}

// The file-system reasons FFmpeg would report less clearly.
void checkReadableFile(const std::string& path) {
  struct stat info {};
  if (path.empty()) failToOpen(path, "no path was given");
  if (::stat(path.c_str(), &info) != 0) failToOpen(path, std::strerror(errno));
  if (S_ISDIR(info.st_mode)) failToOpen(path, "it is a folder, not a file");
  // A FIFO or a device would block the open or the read for ever (a FIFO without a
  // writer) or never end (/dev/zero): only regular files are audio files here.
  if (!S_ISREG(info.st_mode)) failToOpen(path, "it is not a regular file");
  if (::access(path.c_str(), R_OK) != 0) failToOpen(path, std::strerror(errno));
}

}  // namespace

struct AudioReader::State {
  std::string path;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  SwrContext* resampler = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;
  int rate = 0;  // the file's own sample rate
  std::int64_t samples = 0;
  bool demuxerDone = false;
  bool decoderDone = false;
  bool flushed = false;

  // Also runs when the AudioReader constructor throws halfway, as state_ is built by then. The
  // FFmpeg free functions accept pointers that are still null.
  ~State() {
    swr_free(&resampler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
  }

  // The first decoded frame gives the input format, rate and channels. A frame that knows only its
  // channel count gets the default layout for it, such as stereo for 2.
  void startResampler(const AVFrame& first) {
    AVChannelLayout layout{};
    if (first.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || first.ch_layout.nb_channels <= 0) {
      av_channel_layout_default(&layout, first.ch_layout.nb_channels > 0 ? first.ch_layout.nb_channels
                                                                         : codec->ch_layout.nb_channels);
    } else {
      av_channel_layout_copy(&layout, &first.ch_layout);
    }
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    int status = swr_alloc_set_opts2(&resampler, &mono, AV_SAMPLE_FMT_S16, kEngineSampleRate, &layout,
                                     static_cast<AVSampleFormat>(first.format), first.sample_rate, 0, nullptr);
    av_channel_layout_uninit(&layout);
    if (status >= 0) status = swr_init(resampler);
    if (status < 0) failToRead(path, "its audio cannot be converted (" + ffmpegReason(status) + ")");
    rate = first.sample_rate;
  }

  // Converts `input` (or, with nullptr, what the resampler still holds) onto `out`.
  void convert(const AVFrame* input, std::vector<std::int16_t>& out) {
    const int inCount = input ? input->nb_samples : 0;
    // An upper limit that includes what the resampler still holds, so out is grown to it and then
    // cut back to what was made: 100 samples before, room for 400 and 380 made leave 480.
    const int room = swr_get_out_samples(resampler, inCount);
    if (room <= 0) return;
    const std::size_t before = out.size();
    out.resize(before + static_cast<std::size_t>(room));
    std::uint8_t* target = reinterpret_cast<std::uint8_t*>(out.data() + before);
    const int made = swr_convert(resampler, &target, room,
                                 input ? const_cast<const std::uint8_t**>(input->extended_data) : nullptr, inCount);
    if (made < 0) {
      out.resize(before);
      failToRead(path, "its audio cannot be converted (" + ffmpegReason(made) + ")");
    }
    out.resize(before + static_cast<std::size_t>(made));
  }

  // Sends the next packet of the audio track to the decoder, or the end-of-stream marker.
  void feedDecoder() {
    // Packets of other tracks are dropped until one of the audio track turns up, so a call sends
    // at most one.
    while (!demuxerDone) {
      const int status = av_read_frame(format, packet);
      if (status == AVERROR_EOF) {
        demuxerDone = true;
        break;
      }
      if (status < 0) failToRead(path, ffmpegReason(status));
      if (packet->stream_index != stream) {
        av_packet_unref(packet);
        continue;
      }
      const int sent = avcodec_send_packet(codec, packet);
      // The decoder keeps its own reference to the data, so the packet is released at once, ahead
      // of a possible throw and before av_read_frame fills it again.
      av_packet_unref(packet);
      // A damaged packet is skipped, as players do; the rest of the file still plays.
      if (sent < 0 && sent != AVERROR_INVALIDDATA && sent != AVERROR(EAGAIN)) failToRead(path, ffmpegReason(sent));
      return;
    }
    // Reached only at the end of the file. The null packet makes the decoder give out the frames
    // it still holds and then report AVERROR_EOF.
    avcodec_send_packet(codec, nullptr);
  }
};

AudioReader::AudioReader(const std::string& path) : state_(std::make_unique<State>()) {
  silenceEngineLogs();
  State& s = *state_;
  s.path = path;
  checkReadableFile(path);

  int status = avformat_open_input(&s.format, path.c_str(), nullptr, nullptr);
  if (status < 0) failToOpen(path, "it is not a media file that can be read (" + ffmpegReason(status) + ")");
  status = avformat_find_stream_info(s.format, nullptr);
  if (status < 0) failToOpen(path, "its streams cannot be read (" + ffmpegReason(status) + ")");

  const AVCodec* decoder = nullptr;
  s.stream = av_find_best_stream(s.format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  if (s.stream == AVERROR_STREAM_NOT_FOUND) failToOpen(path, "it has no audio track");
  if (s.stream < 0 || decoder == nullptr) failToOpen(path, "its audio codec is not supported");

  s.codec = avcodec_alloc_context3(decoder);
  s.packet = av_packet_alloc();
  s.frame = av_frame_alloc();
  if (!s.codec || !s.packet || !s.frame) failToOpen(path, "out of memory");
  status = avcodec_parameters_to_context(s.codec, s.format->streams[s.stream]->codecpar);
  if (status >= 0) status = avcodec_open2(s.codec, decoder, nullptr);
  if (status < 0) failToOpen(path, "its audio codec cannot be opened (" + ffmpegReason(status) + ")");
  // Provisional: startResampler replaces it with the rate of the first frame, so sourceRate() is
  // settled only once a frame was decoded.
  s.rate = s.codec->sample_rate > 0 ? s.codec->sample_rate : kEngineSampleRate;
}

AudioReader::~AudioReader() = default;

// Appends to out and returns true as soon as samples were added; false means the end of the audio,
// and later calls return it again.
bool AudioReader::read(std::vector<std::int16_t>& out) {
  State& s = *state_;
  while (!s.decoderDone) {
    const int status = avcodec_receive_frame(s.codec, s.frame);
    if (status == AVERROR(EAGAIN)) {
      s.feedDecoder();
      continue;
    }
    if (status == AVERROR_EOF) {
      s.decoderDone = true;
      break;
    }
    if (status == AVERROR_INVALIDDATA) continue;
    if (status < 0) failToRead(s.path, ffmpegReason(status));
    if (s.frame->nb_samples <= 0) {
      av_frame_unref(s.frame);
      continue;
    }
    if (!s.resampler) s.startResampler(*s.frame);
    // Counted per channel and before conversion, in the file's own rate: 88200 samples at 44100
    // stand for 2 seconds.
    s.samples += s.frame->nb_samples;
    const std::size_t before = out.size();
    s.convert(s.frame, out);
    av_frame_unref(s.frame);
    // The resampler may hold back a short frame; the loop then goes on, so that true comes with
    // new samples.
    if (out.size() > before) return true;
  }
  // Without a resampler no frame with samples was decoded, so there is nothing to drain.
  if (s.flushed || !s.resampler) {
    s.flushed = true;
    return false;
  }
  // Set before converting, so the drain is tried only once even if convert throws.
  s.flushed = true;
  const std::size_t before = out.size();
  s.convert(nullptr, out);
  return out.size() > before;
}

std::int64_t AudioReader::sourceSamples() const { return state_->samples; }
int AudioReader::sourceRate() const { return state_->rate; }
const std::string& AudioReader::path() const { return state_->path; }

}  // namespace velloran::engines
