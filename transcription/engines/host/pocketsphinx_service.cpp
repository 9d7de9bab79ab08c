#include "transcription/engines/host/pocketsphinx_service.h"

#include <exception>

#include "transcription/engines/host/audio/audio_reader.h"
#include "transcription/engines/host/audio/pause_splitter.h"
#include "transcription/engines/host/decoder_pool.h"
#include "transcription/engines/host/result/result_stream.h"
#include "transcription/engines/host/result/transcript_writer.h"

namespace velloran {
namespace engines {
namespace {

// A transcriber for one locale; its results come from the analyzers it is handed to.
class PocketSphinxTranscriber final : public SpeechTranscriber {
 public:
  PocketSphinxTranscriber(Locale locale, const LanguageModel* model) : locale_(std::move(locale)) {
    if (model) model_ = *model;
  }

  std::optional<SpeechTranscriberResult> nextResult(std::stop_token cancellation) override {
    return stream_.next(std::move(cancellation));
  }

  const Locale& locale() const { return locale_; }
  const LanguageModel* model() const { return model_ ? &*model_ : nullptr; }  // nullptr: no model serves the locale
  ResultStream& stream() { return stream_; }

 private:
  Locale locale_;
  std::optional<LanguageModel> model_;
  ResultStream stream_;
};

class PocketSphinxAudioFile final : public AudioFile {
 public:
  PocketSphinxAudioFile(const std::string& path, std::chrono::milliseconds stallBound)
      : reader(path, {}, stallBound) {}
  AudioReader reader;
};

// A request that cannot be met: the model is missing or does not load, and this service
// downloads nothing.
class MissingModelRequest final : public AssetInstallationRequest {
 public:
  explicit MissingModelRequest(std::string message) : message_(std::move(message)) {}
  void downloadAndInstall() override { throw SpeechServiceError(message_); }

 private:
  std::string message_;
};

std::vector<PocketSphinxTranscriber*> ownTranscribers(const std::vector<std::shared_ptr<SpeechTranscriber>>& modules) {
  std::vector<PocketSphinxTranscriber*> own;
  for (const auto& module : modules) {
    if (auto* transcriber = dynamic_cast<PocketSphinxTranscriber*>(module.get())) own.push_back(transcriber);
  }
  return own;
}

// Feeds one file through the pause splitter into a decoder pool per transcriber.
class PocketSphinxAnalyzer final : public SpeechAnalyzer {
 public:
  PocketSphinxAnalyzer(std::vector<std::shared_ptr<SpeechTranscriber>> modules, std::size_t workerLimit,
                       std::string decoderProgram, WritingRules rules, std::shared_ptr<const CasedWordList> names,
                       std::chrono::milliseconds stallBound)
      : modules_(std::move(modules)),
        workerLimit_(workerLimit),
        decoderProgram_(std::move(decoderProgram)),
        rules_(rules),
        names_(std::move(names)),
        stallBound_(stallBound) {}

  ~PocketSphinxAnalyzer() override { endAll(/*cancelled=*/true); }

  std::optional<CMTime> analyzeSequence(AudioFile& from) override {
    auto* file = dynamic_cast<PocketSphinxAudioFile*>(&from);
    if (!file) throw SpeechServiceError("The audio file was not opened by this speech service.");
    startPools();
    AudioReader& reader = file->reader;
    PauseSplitter splitter([this](AudioChunk&& chunk) {
      chunk.sequence = chunksSubmitted_++;
      submitToAll(std::move(chunk));
    });
    std::vector<std::int16_t> block;
    while (true) {
      block.clear();
      if (!reader.read(block)) break;
      splitter.push(block.data(), block.size());
    }
    splitter.finish();
    if (reader.sourceSamples() <= 0 || reader.sourceRate() <= 0) return std::nullopt;
    return CMTime{reader.sourceSamples(), reader.sourceRate(), kCMTimeFlags_Valid, 0};
  }

  void finalizeAndFinish(CMTime) override { endAll(/*cancelled=*/false); }

  void cancelAndFinishNow() override { endAll(/*cancelled=*/true); }

 private:
  struct Feed {
    PocketSphinxTranscriber* transcriber;
    std::unique_ptr<TranscriptWriter> writer;  // before the pool, which calls it: destroyed after it
    std::unique_ptr<DecoderPool> pool;
  };

  // Each pool is started before its writer is made: the helper loads the model (half a
  // second) while the writer reads the system's word list. No result reaches a writer
  // before the first chunk is submitted, which follows this.
  void startPools() {
    if (started_) return;
    started_ = true;
    const std::vector<PocketSphinxTranscriber*> transcribers = ownTranscribers(modules_);
    for (PocketSphinxTranscriber* transcriber : transcribers) {
      const LanguageModel* model = transcriber->model();
      if (!model) {
        throw SpeechServiceError("No speech model serves " + transcriber->locale().identifier + ".");
      }
      if (!modelFilesInstalled(*model)) {
        throw SpeechServiceError("The speech model for " + model->identifier + " is not installed: " +
                                 model->provider + " provides it.");
      }
    }
    feeds_.reserve(transcribers.size());  // the pools' callbacks hold their feed's address
    for (PocketSphinxTranscriber* transcriber : transcribers) {
      ResultStream* stream = &transcriber->stream();
      Feed& feed = feeds_.emplace_back(Feed{transcriber, nullptr, nullptr});
      feed.pool = std::make_unique<DecoderPool>(
          *transcriber->model(), decoderProgram_, workerLimit_,
          [&feed](std::uint64_t sequence, std::vector<EngineWord>&& words) {
            feed.writer->take(sequence, std::move(words));
          },
          [stream](std::exception_ptr e) { stream->fail(std::move(e)); }, stallBound_);
    }
    for (Feed& feed : feeds_) {
      ResultStream* stream = &feed.transcriber->stream();
      feed.writer = std::make_unique<TranscriptWriter>(
          names_ ? names_ : CasedWordList::onThisSystem(),
          [stream](SpeechTranscriberResult&& r) { stream->publish(std::move(r)); }, rules_);
    }
  }

  void submitToAll(AudioChunk&& chunk) {
    for (std::size_t i = 0; i < feeds_.size(); ++i) {
      feeds_[i].pool->submit(i + 1 == feeds_.size() ? std::move(chunk) : chunk);
    }
  }

  // Cancelled: the streams end at once and the workers stop after their current chunk
  // (the pools' destructors wait for them). Otherwise every queued chunk is decoded
  // first.
  void endAll(bool cancelled) {
    if (finished_) return;
    finished_ = true;
    if (cancelled) {
      for (PocketSphinxTranscriber* transcriber : ownTranscribers(modules_)) transcriber->stream().finish();
      for (Feed& feed : feeds_) feed.pool->cancel();
    } else {
      for (Feed& feed : feeds_) {
        feed.pool->finish();
        feed.writer->finish();
      }
      for (PocketSphinxTranscriber* transcriber : ownTranscribers(modules_)) transcriber->stream().finish();
    }
  }

  std::vector<std::shared_ptr<SpeechTranscriber>> modules_;
  std::size_t workerLimit_;
  std::string decoderProgram_;
  WritingRules rules_;
  std::shared_ptr<const CasedWordList> names_;
  std::chrono::milliseconds stallBound_;
  std::vector<Feed> feeds_;
  std::uint64_t chunksSubmitted_ = 0;
  bool started_ = false;
  bool finished_ = false;
};

class PocketSphinxService final : public SpeechService {
 public:
  PocketSphinxService(ModelCatalog catalog, std::size_t workerLimit, std::string decoderProgram, WritingRules rules,
                      std::shared_ptr<const CasedWordList> names, std::chrono::milliseconds stallBound)
      : catalog_(std::move(catalog)),
        workerLimit_(workerLimit > 0 ? workerLimit : availableCores()),
        decoderProgram_(decoderProgram.empty() ? installedDecoderProgram() : std::move(decoderProgram)),
        rules_(rules),
        names_(std::move(names)),
        stallBound_(stallBound) {}

  // This build's stand-in provides everything the speech commands need.
  bool isMacOS26OrNewer() override { return true; }

  // The engine is linked into the program; whether a language can be used is its
  // assets' status.
  bool isAvailable() override { return true; }

  std::optional<Locale> supportedLocale(const Locale& locale) override {
    const LanguageModel* model = catalog_.equivalentTo(locale.identifier);
    if (!model) return std::nullopt;
    return Locale{model->identifier};
  }

  std::shared_ptr<SpeechTranscriber> makeTranscriber(const Locale& locale, const std::set<TranscriptionOption>&,
                                                     const std::set<ReportingOption>&,
                                                     const std::set<ResultAttributeOption>&) override {
    // Word time ranges are always reported; the options ask for nothing this engine
    // would do differently.
    return std::make_shared<PocketSphinxTranscriber>(locale, catalog_.find(locale.identifier));
  }

  AssetInventoryStatus status(const std::vector<std::shared_ptr<SpeechTranscriber>>& modules) override {
    AssetInventoryStatus overall = AssetInventoryStatus::installed;
    for (const auto& module : modules) {
      auto* transcriber = dynamic_cast<PocketSphinxTranscriber*>(module.get());
      if (!transcriber || !transcriber->model()) return AssetInventoryStatus::unsupported;
      if (!modelFilesInstalled(*transcriber->model())) overall = AssetInventoryStatus::supported;
    }
    return overall;
  }

  std::unique_ptr<AssetInstallationRequest> assetInstallationRequest(
      const std::vector<std::shared_ptr<SpeechTranscriber>>& modules) override {
    std::string missing;
    for (const auto& module : modules) {
      auto* transcriber = dynamic_cast<PocketSphinxTranscriber*>(module.get());
      if (!transcriber) continue;
      const LanguageModel* model = transcriber->model();
      if (!model) {
        missing += (missing.empty() ? "" : " ") + ("No speech model serves " + transcriber->locale().identifier + ".");
      } else if (!modelFilesInstalled(*model)) {
        missing += (missing.empty() ? "" : " ") + ("The speech model for " + model->identifier +
                                                   " cannot be downloaded by this program: install " +
                                                   model->provider + ".");
      } else {
        // Its files are all there: whether they load is known only by loading them, once,
        // in a process of its own (a damaged model can crash the engine).
        try {
          verifyModelLoads(*model, decoderProgram_, stallBound_);
        } catch (const SpeechServiceError& error) {
          missing += (missing.empty() ? "" : " ") + std::string(error.what());
        }
      }
    }
    if (missing.empty()) return nullptr;
    return std::make_unique<MissingModelRequest>(missing);
  }

  // Nothing to keep: the model folders are used where they are.
  bool reserve(const Locale&) override { return true; }

  std::unique_ptr<AudioFile> openAudioFile(const std::string& path) override {
    return std::make_unique<PocketSphinxAudioFile>(path, stallBound_);
  }

  std::unique_ptr<SpeechAnalyzer> makeAnalyzer(const std::vector<std::shared_ptr<SpeechTranscriber>>& modules) override {
    return std::make_unique<PocketSphinxAnalyzer>(modules, workerLimit_, decoderProgram_, rules_, names_, stallBound_);
  }

 private:
  ModelCatalog catalog_;
  std::size_t workerLimit_;
  std::string decoderProgram_;
  WritingRules rules_;
  std::shared_ptr<const CasedWordList> names_;
  std::chrono::milliseconds stallBound_;
};

}  // namespace

std::unique_ptr<SpeechService> makePocketSphinxService(ModelCatalog catalog, std::size_t workerLimit,
                                                      std::string decoderProgram, WritingRules rules,
                                                      std::shared_ptr<const CasedWordList> names,
                                                      std::chrono::milliseconds stallBound) {
  return std::make_unique<PocketSphinxService>(std::move(catalog), workerLimit, std::move(decoderProgram), rules,
                                               std::move(names), stallBound);
}

}  // namespace engines

std::unique_ptr<SpeechService> makePlatformSpeechService() {
  return engines::makePocketSphinxService(engines::ModelCatalog::onThisSystem());
}

}  // namespace velloran
