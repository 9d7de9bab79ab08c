#include "transcription/engines/host/audio/audio_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <string_view>

#include "transcription/engines/host/audio/engine_logs.h"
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

// Opens the path as a file, never as an FFmpeg URL ("10:30.wav", "file:x.wav", "pipe:0"
// are file names like any other). Only a regular file is an audio file here: a FIFO or
// a device would block the open or the read for ever (a FIFO without a writer, which
// O_NONBLOCK keeps from blocking the open) or never end (/dev/zero). Returns the
// descriptor.
int openReadableFile(const std::string& path) {
  if (path.empty()) failToOpen(path, "no path was given");
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) failToOpen(path, std::strerror(errno));
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    failToOpen(path, std::strerror(error));
  }
  if (S_ISDIR(info.st_mode) || !S_ISREG(info.st_mode)) {
    ::close(fd);
    failToOpen(path, S_ISDIR(info.st_mode) ? "it is a folder, not a file" : "it is not a regular file");
  }
  return fd;
}

// FFmpeg's reads and seeks on the opened descriptor.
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

}  // namespace

struct AudioReader::State {
  std::string path;
  int fd = -1;
  AVIOContext* io = nullptr;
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

  ~State() {
    swr_free(&resampler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    if (io) av_freep(&io->buffer);
    avio_context_free(&io);
    if (fd >= 0) ::close(fd);
  }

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
      av_packet_unref(packet);
      // A damaged packet is skipped, as players do; the rest of the file still plays.
      if (sent < 0 && sent != AVERROR_INVALIDDATA && sent != AVERROR(EAGAIN)) failToRead(path, ffmpegReason(sent));
      return;
    }
    avcodec_send_packet(codec, nullptr);
  }
};

AudioReader::AudioReader(const std::string& path) : state_(std::make_unique<State>()) {
  silenceEngineLogs();
  State& s = *state_;
  s.path = path;
  s.fd = openReadableFile(path);

  constexpr int kBufferSize = 1 << 16;
  auto* buffer = static_cast<std::uint8_t*>(av_malloc(kBufferSize));
  if (buffer) s.io = avio_alloc_context(buffer, kBufferSize, 0, &s.fd, readFile, nullptr, seekFile);
  if (!s.io) {
    av_free(buffer);
    failToOpen(path, "out of memory");
  }
  s.format = avformat_alloc_context();
  if (!s.format) failToOpen(path, "out of memory");
  s.format->pb = s.io;
  s.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  s.format->io_open = refuseFurtherResources;

  // The format is judged from the file's content (its name only breaks ties), and must
  // be one of a single media file.
  const AVInputFormat* probed = nullptr;
  int status = av_probe_input_buffer2(s.io, &probed, path.c_str(), nullptr, 0, 0);
  if (status < 0 || !probed) {
    failToOpen(path, "it is not a media file that can be read (" + ffmpegReason(status < 0 ? status : AVERROR_INVALIDDATA) + ")");
  }
  if (!singleFileDemuxer(probed->name)) {
    failToOpen(path, std::string("it is not a media file that can be read (its format, ") + probed->name +
                         ", is not one of an audio or video file)");
  }
  AVDictionary* options = nullptr;
  av_dict_set(&options, "format_whitelist", singleFileFormatList().c_str(), 0);
  av_dict_set(&options, "protocol_whitelist", "none", 0);
  status = avformat_open_input(&s.format, path.c_str(), probed, &options);
  av_dict_free(&options);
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
  s.rate = s.codec->sample_rate > 0 ? s.codec->sample_rate : kEngineSampleRate;
}

AudioReader::~AudioReader() = default;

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
    s.samples += s.frame->nb_samples;
    const std::size_t before = out.size();
    s.convert(s.frame, out);
    av_frame_unref(s.frame);
    if (out.size() > before) return true;
  }
  if (s.flushed || !s.resampler) {
    s.flushed = true;
    return false;
  }
  s.flushed = true;
  const std::size_t before = out.size();
  s.convert(nullptr, out);
  return out.size() > before;
}

std::int64_t AudioReader::sourceSamples() const { return state_->samples; }
int AudioReader::sourceRate() const { return state_->rate; }
const std::string& AudioReader::path() const { return state_->path; }

}  // namespace velloran::engines
