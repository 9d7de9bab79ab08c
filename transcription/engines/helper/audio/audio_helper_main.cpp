// velloran-audio: the helper in which Velloran's audio is read. Not for running by hand:
// Velloran opens the file itself (a regular file only) and starts this program with an
// empty environment, its standard streams on /dev/null, the file on descriptor 3, its
// messages on descriptor 4 (audio_protocol.h), and the arguments
//
//   velloran-audio PARENT-PID PATH
//
// (PATH only breaks ties when the format is judged from the content). It reads the file
// with FFmpeg (every container and codec of its build, the audio track of a video file
// too), down-mixes and resamples it to 16 kHz mono 16-bit, and sends the samples as they
// come, a bounded piece at a time: the pipe's reader sets the pace, so memory stays that of
// one decoded frame. FFmpeg and everything it loads (the OpenMP runtime of its resampler
// among them, which reads OMP_* and GOMP_* variables and writes on standard error before
// main) live here, never in Velloran.
//
// Nothing outlives Velloran: the helper is killed with its parent (PR_SET_PDEATHSIG).
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "transcription/engines/protocol/audio_protocol.h"
#include "transcription/engines/protocol/decoder_protocol.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
}

namespace {

using namespace velloran::engines;

constexpr int kEngineSampleRate = 16000;
constexpr int kStatusUsage = 64;

struct Failure {
  bool whileOpening;
  std::string reason;
};

[[noreturn]] void failToOpen(const std::string& reason) { throw Failure{true, reason}; }
[[noreturn]] void failToRead(const std::string& reason) { throw Failure{false, reason}; }

std::string ffmpegReason(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

std::string rateOutOfRange(int rate) {
  return "its sample rate, " + std::to_string(rate) + " Hz, is not one a recording has (" +
         std::to_string(kLowestSourceRate) + " to " + std::to_string(kHighestSourceRate) + " Hz are read)";
}

void send(const AudioMessage& message) {
  const std::vector<std::uint8_t> payload = audioMessage(message);
  if (!writeFrame(kAudioMessagesFd, {payload})) ::_exit(0);  // Velloran stopped listening
}

// The demuxers of single media files that can hold audio. Every other FFmpeg demuxer is
// refused, above all those that open further files or addresses named inside the file
// (hls, dash, concat/ffconcat scripts, image sequences, sdp/rtp; a data reference inside
// an allowed file is refused by refuseFurtherResources below), and raw formats that only
// a caller's choice would select.
constexpr std::string_view kSingleFileFormats[] = {
    "aac",  "ac3",   "aiff",  "amr",  "amrnb",    "amrwb", "ape",   "asf",        "au",   "avi", "caf",
    "dts",  "dtshd", "eac3",  "flac", "flv",      "gsm",   "ircam", "matroska",   "webm", "mlp", "mov",
    "mp4",  "m4a",   "3gp",   "3g2",  "mj2",      "mp3",   "mpc",   "mpc8",       "mpeg", "mpegts",
    "nut",  "ogg",   "rm",    "sox",  "tak",      "truehd", "tta",  "nistsphere", "voc",  "w64", "wav",
    "wv",   "xwma",  "dsf",   "mxf",  "loas"};

bool singleFileFormat(std::string_view name) {
  return std::find(std::begin(kSingleFileFormats), std::end(kSingleFileFormats), name) != std::end(kSingleFileFormats);
}

// Whether every name of a demuxer ("mov,mp4,m4a,3gp,3g2,mj2") is a single file's.
bool singleFileDemuxer(const char* names) {
  std::string_view rest = names ? names : "";
  if (rest.empty()) return false;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    if (!singleFileFormat(rest.substr(0, comma))) return false;
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
  }
  return true;
}

// The same list as FFmpeg's format whitelist, which it checks again once the file is open.
std::string singleFileFormatList() {
  std::string list;
  for (std::string_view name : kSingleFileFormats) list += (list.empty() ? "" : ",") + std::string(name);
  return list;
}

// A demuxer that asks to open another resource (a playlist's entry, a data reference)
// is refused: the file given is the only thing read.
int refuseFurtherResources(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
  return AVERROR(EPERM);
}

// FFmpeg's reads and seeks on the descriptor Velloran opened.
int readFile(void* opaque, std::uint8_t* into, int size) {
  const int fd = *static_cast<int*>(opaque);
  for (;;) {
    const ssize_t got = ::read(fd, into, static_cast<std::size_t>(size));
    if (got > 0) return static_cast<int>(got);
    if (got == 0) return AVERROR_EOF;
    if (errno != EINTR) return AVERROR(errno);
  }
}

std::int64_t seekFile(void* opaque, std::int64_t offset, int whence) {
  const int fd = *static_cast<int*>(opaque);
  if (whence & AVSEEK_SIZE) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 ? static_cast<std::int64_t>(info.st_size) : AVERROR(errno);
  }
  const off_t at = ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : static_cast<std::int64_t>(at);
}

class Decoder {
 public:
  Decoder(int fd, const char* path) : fd_(fd) {
    constexpr int kBufferSize = 1 << 16;
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kBufferSize));
    if (buffer) io_ = avio_alloc_context(buffer, kBufferSize, 0, &fd_, readFile, nullptr, seekFile);
    if (!io_) {
      av_free(buffer);
      failToOpen("out of memory");
    }
    format_ = avformat_alloc_context();
    if (!format_) failToOpen("out of memory");
    format_->pb = io_;
    format_->flags |= AVFMT_FLAG_CUSTOM_IO;
    format_->io_open = refuseFurtherResources;

    // The format is judged from the file's content (its name only breaks ties), and must
    // be one of a single media file.
    const AVInputFormat* probed = nullptr;
    int status = av_probe_input_buffer2(io_, &probed, path, nullptr, 0, 0);
    if (status < 0 || !probed) {
      failToOpen("it is not a media file that can be read (" +
                 ffmpegReason(status < 0 ? status : AVERROR_INVALIDDATA) + ")");
    }
    if (!singleFileDemuxer(probed->name)) {
      failToOpen(std::string("it is not a media file that can be read (its format, ") + probed->name +
                 ", is not one of an audio or video file)");
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", singleFileFormatList().c_str(), 0);
    av_dict_set(&options, "protocol_whitelist", "none", 0);
    status = avformat_open_input(&format_, path, probed, &options);
    av_dict_free(&options);
    if (status < 0) failToOpen("it is not a media file that can be read (" + ffmpegReason(status) + ")");
    status = avformat_find_stream_info(format_, nullptr);
    if (status < 0) failToOpen("its streams cannot be read (" + ffmpegReason(status) + ")");

    const AVCodec* decoder = nullptr;
    stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (stream_ == AVERROR_STREAM_NOT_FOUND) failToOpen("it has no audio track");
    if (stream_ < 0 || decoder == nullptr) failToOpen("its audio codec is not supported");

    codec_ = avcodec_alloc_context3(decoder);
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    if (!codec_ || !packet_ || !frame_) failToOpen("out of memory");
    status = avcodec_parameters_to_context(codec_, format_->streams[stream_]->codecpar);
    if (status >= 0) status = avcodec_open2(codec_, decoder, nullptr);
    if (status < 0) failToOpen("its audio codec cannot be opened (" + ffmpegReason(status) + ")");
    if (codec_->sample_rate > 0 && !rateInRange(codec_->sample_rate)) failToOpen(rateOutOfRange(codec_->sample_rate));
    rate_ = codec_->sample_rate > 0 ? codec_->sample_rate : kEngineSampleRate;
  }

  ~Decoder() {
    swr_free(&resampler_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    avformat_close_input(&format_);
    if (io_) av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  int rate() const { return rate_; }
  std::int64_t samples() const { return samples_; }

  // Decodes the whole track, sending its converted samples as they come.
  void run() {
    while (true) {
      const int status = avcodec_receive_frame(codec_, frame_);
      if (status == AVERROR(EAGAIN)) {
        feedDecoder();
        continue;
      }
      if (status == AVERROR_EOF) break;
      if (status == AVERROR_INVALIDDATA) continue;
      if (status < 0) failToRead(ffmpegReason(status));
      if (frame_->nb_samples <= 0) {
        av_frame_unref(frame_);
        continue;
      }
      if (!rateInRange(frame_->sample_rate)) failToRead(rateOutOfRange(frame_->sample_rate));
      if (!resampler_) startResampler(*frame_);
      samples_ += frame_->nb_samples;
      convert(const_cast<const std::uint8_t**>(frame_->extended_data), frame_->nb_samples);
      av_frame_unref(frame_);
    }
    if (resampler_) convert(nullptr, 0);
  }

 private:
  static bool rateInRange(int rate) { return rate >= kLowestSourceRate && rate <= kHighestSourceRate; }

  void startResampler(const AVFrame& first) {
    AVChannelLayout layout{};
    if (first.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || first.ch_layout.nb_channels <= 0) {
      av_channel_layout_default(&layout, first.ch_layout.nb_channels > 0 ? first.ch_layout.nb_channels
                                                                         : codec_->ch_layout.nb_channels);
    } else {
      av_channel_layout_copy(&layout, &first.ch_layout);
    }
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    int status = swr_alloc_set_opts2(&resampler_, &mono, AV_SAMPLE_FMT_S16, kEngineSampleRate, &layout,
                                     static_cast<AVSampleFormat>(first.format), first.sample_rate, 0, nullptr);
    av_channel_layout_uninit(&layout);
    if (status >= 0) status = swr_init(resampler_);
    if (status < 0) failToRead("its audio cannot be converted (" + ffmpegReason(status) + ")");
    rate_ = first.sample_rate;
  }

  // Converts `count` samples of `input` (nullptr: what the resampler still holds, at the
  // end) and sends them, at most kMaxAudioSamples at a time: the resampler keeps what
  // does not fit, and gives it on the next call, made with no further input.
  void convert(const std::uint8_t** input, int count) {
    const std::uint8_t* nothing[AV_NUM_DATA_POINTERS] = {};
    AudioMessage message;
    message.kind = AudioMessage::Kind::samples;
    for (;;) {
      message.samples.resize(kMaxAudioSamples);
      std::uint8_t* target = reinterpret_cast<std::uint8_t*>(message.samples.data());
      const int made = swr_convert(resampler_, &target, static_cast<int>(kMaxAudioSamples), input, count);
      if (made < 0) failToRead("its audio cannot be converted (" + ffmpegReason(made) + ")");
      message.samples.resize(static_cast<std::size_t>(made));
      if (made > 0) send(message);
      if (made < static_cast<int>(kMaxAudioSamples)) return;
      if (input) input = nothing;
      count = 0;
    }
  }

  // Sends the next packet of the audio track to the decoder, or the end-of-stream marker.
  void feedDecoder() {
    while (!demuxerDone_) {
      const int status = av_read_frame(format_, packet_);
      if (status == AVERROR_EOF) {
        demuxerDone_ = true;
        break;
      }
      if (status < 0) failToRead(ffmpegReason(status));
      if (packet_->stream_index != stream_) {
        av_packet_unref(packet_);
        continue;
      }
      const int sent = avcodec_send_packet(codec_, packet_);
      av_packet_unref(packet_);
      // A damaged packet is skipped, as players do; the rest of the file still plays.
      if (sent < 0 && sent != AVERROR_INVALIDDATA && sent != AVERROR(EAGAIN)) failToRead(ffmpegReason(sent));
      return;
    }
    avcodec_send_packet(codec_, nullptr);
  }

  int fd_;
  AVIOContext* io_ = nullptr;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  SwrContext* resampler_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  int stream_ = -1;
  int rate_ = 0;  // the file's own sample rate
  std::int64_t samples_ = 0;
  bool demuxerDone_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  // Killed with Velloran. If it died before this line, the check below sees the new parent.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (argc != 3) ::_exit(kStatusUsage);
  if (std::to_string(::getppid()) != argv[1]) ::_exit(0);
  std::signal(SIGPIPE, SIG_IGN);
  av_log_set_level(AV_LOG_QUIET);
  AudioMessage failed;
  failed.kind = AudioMessage::Kind::failed;
  bool opened = false;
  try {
    Decoder decoder(kAudioFileFd, argv[2]);
    opened = true;
    AudioMessage message;
    message.kind = AudioMessage::Kind::opened;
    message.rate = decoder.rate();
    send(message);
    decoder.run();
    message.kind = AudioMessage::Kind::end;
    message.sourceSamples = decoder.samples();
    message.rate = decoder.rate();
    send(message);
    ::_exit(0);
  } catch (const Failure& failure) {
    failed.whileOpening = failure.whileOpening;
    failed.reason = failure.reason;
  } catch (const std::bad_alloc&) {
    failed.whileOpening = !opened;
    failed.reason = "there was not enough memory to decode it";
  }
  send(failed);
  ::_exit(0);
}
