// The audio reader on real speech in the containers, codecs, rates and channel layouts a
// meeting recording comes in, and on files it must refuse.
#include "transcription/engines/host/audio/audio_reader.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <vector>

#include "tests/support/processes.h"
#include "tests/transcription/engines/test_audio.h"
#include "transcription/speech_service.h"

namespace velloran::testing {
namespace {

using namespace velloran::engines;


struct ReadAll {
  std::vector<std::int16_t> samples;
  std::int64_t sourceSamples = 0;
  int sourceRate = 0;
};

ReadAll readAll(const std::string& path) {
  AudioReader reader(path);
  ReadAll all;
  while (reader.read(all.samples)) {
  }
  EXPECT_FALSE(reader.read(all.samples)) << "the end stays the end";
  all.sourceSamples = reader.sourceSamples();
  all.sourceRate = reader.sourceRate();
  return all;
}

double peakLevel(const std::vector<std::int16_t>& samples) {
  int peak = 0;
  for (std::int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
  return peak / 32768.0;
}

// The recording is 2.99 s long (47840 samples at 16 kHz).
constexpr double kSentenceSeconds = 47840.0 / 16000.0;

struct Format {
  const char* name;
  const char* file;
  const char* command;  // {in} and {out} are replaced; run with sox or ffmpeg
  int rate;             // the file's own rate
  bool exactLength;     // false for codecs that pad or trim their frames
};

class AudioReaderFormats : public ::testing::TestWithParam<Format> {
 protected:
  static void SetUpTestSuite() { folder_ = new ScratchFolder; }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  static ScratchFolder* folder_;
};
ScratchFolder* AudioReaderFormats::folder_ = nullptr;

std::string expand(std::string command, const std::string& in, const std::string& out) {
  for (const auto& [key, value] : {std::pair<std::string, std::string>{"{in}", quoted(in)}, {"{out}", quoted(out)}}) {
    for (std::size_t at = command.find(key); at != std::string::npos; at = command.find(key)) {
      command.replace(at, key.size(), value);
    }
  }
  return command;
}

TEST_P(AudioReaderFormats, DecodesToSixteenKilohertzMonoWithTheFilesOwnClock) {
  const Format& format = GetParam();
  const std::string path = folder_->file(format.file);
  ASSERT_TRUE(runQuietly(expand(format.command, kShortSentence, path))) << format.command;

  const ReadAll all = readAll(path);
  EXPECT_EQ(all.sourceRate, format.rate);
  const double sourceSeconds = static_cast<double>(all.sourceSamples) / all.sourceRate;
  const double engineSeconds = static_cast<double>(all.samples.size()) / kEngineSampleRate;
  if (format.exactLength) {
    EXPECT_EQ(all.sourceSamples, std::llround(kSentenceSeconds * format.rate));
  } else {
    EXPECT_NEAR(sourceSeconds, kSentenceSeconds, 0.08);
  }
  EXPECT_NEAR(engineSeconds, sourceSeconds, 0.01) << "resampling keeps the length";
  EXPECT_GT(peakLevel(all.samples), 0.05) << "speech, not silence";
}

INSTANTIATE_TEST_SUITE_P(
    Containers, AudioReaderFormats,
    ::testing::Values(
        Format{"wav_s16_16k", "a.wav", "sox {in} -b 16 {out}", 16000, true},
        Format{"wav_s16_8k", "b.wav", "sox {in} -r 8000 {out}", 8000, true},
        Format{"wav_f32_44k1_stereo", "c.wav", "sox {in} -e floating-point -b 32 -r 44100 -c 2 {out}", 44100, true},
        Format{"wav_s24_48k", "d.wav", "sox {in} -b 24 -r 48000 {out}", 48000, true},
        Format{"wav_ulaw_8k", "e.wav", "sox {in} -e u-law -r 8000 {out}", 8000, true},
        Format{"flac_22k", "f.flac", "sox {in} -r 22050 {out}", 22050, true},
        Format{"aiff_stereo", "g.aiff", "sox {in} -c 2 {out}", 16000, true},
        Format{"mp3_44k1", "h.mp3", "ffmpeg -y -i {in} -ar 44100 -c:a libmp3lame {out}", 44100, false},
        Format{"m4a_aac_48k", "i.m4a", "ffmpeg -y -i {in} -ar 48000 -c:a aac {out}", 48000, false},
        Format{"ogg_opus", "j.ogg", "ffmpeg -y -i {in} -c:a libopus {out}", 48000, false},
        Format{"ogg_vorbis", "k.oga", "ffmpeg -y -i {in} -c:a libvorbis {out}", 16000, false},
        Format{"caf", "l.caf", "ffmpeg -y -i {in} -c:a pcm_s16le {out}", 16000, true},
        Format{"video_audio_track",
               "m.mp4",
               "ffmpeg -y -f lavfi -i color=c=blue:s=64x64:r=10 -i {in} -shortest -c:v mpeg4 -c:a aac {out}",
               16000, false}),
    [](const ::testing::TestParamInfo<Format>& info) { return std::string(info.param.name); });

struct Refusal {
  const char* name;
  const char* setup;   // shell command that makes {out}, or "" for none
  const char* reason;  // part of the description
};

class AudioReaderRefuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(AudioReaderRefuses, NamesThePathAndTheReason) {
  const Refusal& refusal = GetParam();
  ScratchFolder folder;
  const std::string path = folder.file("input");
  if (*refusal.setup) {
    ASSERT_TRUE(runQuietly(expand(refusal.setup, kShortSentence, path)));
  }
  try {
    AudioReader reader(path);
    FAIL() << "opened " << path;
  } catch (const SpeechServiceError& error) {
    const std::string what = error.what();
    EXPECT_NE(what.find(path), std::string::npos) << what;
    EXPECT_NE(what.find(refusal.reason), std::string::npos) << what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    BadInput, AudioReaderRefuses,
    ::testing::Values(Refusal{"missing", "", "No such file or directory"},
                      Refusal{"folder", "mkdir {out}", "folder"},
                      Refusal{"empty_file", ": > {out}", "not a media file"},
                      Refusal{"text_file", "printf 'Minutes of the meeting\\n' > {out}", "not a media file"},
                      // A still image is no recording: its format is refused.
                      Refusal{"image_without_sound", "ffmpeg -y -f lavfi -i color=c=red:s=32x32 -frames:v 1 -f image2 -c:v png {out}",
                              "its format, png_pipe, is not one of an audio or video file"},
                      Refusal{"video_without_sound", "ffmpeg -y -f lavfi -i color=c=red:s=32x32:r=10 -t 1 -c:v mpeg4 -f mp4 {out}",
                              "no audio track"},
                      Refusal{"truncated_header", "head -c 30 {in} > {out}", "could not be opened"},
                      // Resampled from 2000 Hz, one sample would become eight: rates below
                      // 4000 Hz are no recording's (a container claiming 1 Hz asks for
                      // gigabytes a frame).
                      Refusal{"rate_below_4000_hz", "ffmpeg -y -f lavfi -i sine=r=2000:d=1 -f wav {out}",
                              "its sample rate, 2000 Hz, is not one a recording has"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// The path is a file name, never an FFmpeg URL, and the file alone is read: what FFmpeg
// would take for a protocol, a playlist, a script of further files or an image sequence
// is read as the one file it names, or refused. Relative names, from the folder the files
// are in, since FFmpeg takes "name:" at the start of a path for a protocol.
struct InputName {
  const char* name;
  const char* path;
  const char* setup;   // shell command run in the folder, which holds sentence.wav ("" for none)
  const char* reason;  // part of the description; "" when the file is the sentence itself
};
void PrintTo(const InputName& input, std::ostream* out) { *out << input.path; }

class AudioReaderInputNames : public ::testing::TestWithParam<InputName> {};

TEST_P(AudioReaderInputNames, ReadsTheNamedFileAloneOrRefusesIt) {
  const InputName& input = GetParam();
  ScratchFolder folder;
  ASSERT_TRUE(runQuietly("cp " + quoted(kShortSentence) + " " + quoted(folder.file("sentence.wav"))));
  if (*input.setup) {
    ASSERT_TRUE(runQuietly("cd " + quoted(folder.path()) + " && " + input.setup)) << input.setup;
  }
  char previous[4096];
  ASSERT_TRUE(::getcwd(previous, sizeof previous));
  ASSERT_EQ(::chdir(folder.path().c_str()), 0);
  std::optional<ReadAll> all;
  std::string failure;
  try {
    all = readAll(input.path);
  } catch (const SpeechServiceError& error) {
    failure = error.what();
  }
  ASSERT_EQ(::chdir(previous), 0);
  if (*input.reason) {
    EXPECT_FALSE(all) << input.path << " was read";
    EXPECT_NE(failure.find(std::string("\"") + input.path + "\""), std::string::npos) << failure;
    EXPECT_NE(failure.find(input.reason), std::string::npos) << failure;
  } else {
    ASSERT_TRUE(all) << failure;
    EXPECT_EQ(all->sourceSamples, 47840) << "the whole sentence";
  }
}

INSTANTIATE_TEST_SUITE_P(
    FileNames, AudioReaderInputNames,
    ::testing::Values(
        InputName{"colon", "10:30.wav", "cp sentence.wav 10:30.wav", ""},
        InputName{"file_protocol", "file:sentence.wav", "printf 'not audio\\n' > file:sentence.wav", "not a media file"},
        InputName{"file_protocol_is_the_file", "file:x.wav", "cp sentence.wav file:x.wav", ""},
        InputName{"pipe_protocol", "pipe:0", "", "No such file or directory"},
        InputName{"percent_d", "take%d.wav", "cp sentence.wav take%d.wav", ""},
        InputName{"percent_d_sequence", "img%d.wav", "cp sentence.wav img1.wav", "No such file or directory"},
        InputName{"hls_playlist", "list.m3u8",
                  "printf '#EXTM3U\\n#EXT-X-TARGETDURATION:3\\n#EXTINF:3.0,\\nsentence.wav\\n#EXT-X-ENDLIST\\n' > list.m3u8",
                  "its format, hls, is not one of an audio or video file"},
        InputName{"ffconcat_script", "parts.ffconcat", "printf 'ffconcat version 1.0\\nfile sentence.wav\\n' > parts.ffconcat",
                  "its format, concat, is not one of an audio or video file"},
        InputName{"concat_without_header", "parts.txt", "printf \"file 'sentence.wav'\\n\" > parts.txt", "not a media file"}),
    [](const ::testing::TestParamInfo<InputName>& info) { return std::string(info.param.name); });

TEST(AudioReader, RefusesAFileItMayNotRead) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  ScratchFolder folder;
  const std::string path = folder.file("locked.wav");
  ASSERT_TRUE(runQuietly("cp " + quoted(kShortSentence) + " " + quoted(path) + " && chmod 000 " + quoted(path)));
  try {
    AudioReader reader(path);
    FAIL();
  } catch (const SpeechServiceError& error) {
    EXPECT_NE(std::string(error.what()).find(path), std::string::npos);
    EXPECT_NE(std::string(error.what()).find("Permission denied"), std::string::npos);
  }
}

TEST(AudioReader, AFileWithoutSamplesOpensAndEndsAtOnce) {
  ScratchFolder folder;
  const std::string path = folder.file("empty.wav");
  ASSERT_TRUE(runQuietly("sox -n -r 16000 -c 1 -b 16 " + quoted(path) + " trim 0 0"));
  const ReadAll all = readAll(path);
  EXPECT_TRUE(all.samples.empty());
  EXPECT_EQ(all.sourceSamples, 0);
}

// The audio helper stopped (SIGSTOP) while the reader waits on it: the read fails,
// naming the stall, and the helper is ended with the reader.
TEST(AudioReader, AStoppedHelperFailsTheRead) {
  std::optional<AudioReader> reader;
  reader.emplace(kShortSentence, "", std::chrono::milliseconds(1000));
  const pid_t helper = support::waitForChild(::getpid(), installedAudioProgram(), std::chrono::seconds(5));
  ASSERT_GT(helper, 0);
  ::kill(helper, SIGSTOP);
  std::vector<std::int16_t> samples;
  std::string failure;
  try {
    while (reader->read(samples)) {
    }
  } catch (const SpeechServiceError& error) {
    failure = error.what();
  }
  // The sentence's samples (96 kB) do not fit in the pipe (64 kB): the helper cannot have
  // sent them all before it was stopped.
  EXPECT_NE(failure.find("stopped making progress"), std::string::npos) << failure;
  reader.reset();
  EXPECT_TRUE(support::waitForEnd(helper, std::chrono::seconds(5)));
}

}  // namespace
}  // namespace velloran::testing
