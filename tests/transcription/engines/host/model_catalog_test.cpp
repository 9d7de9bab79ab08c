// Which locale identifiers the catalog serves, and what it reports for model folders that
// are complete, incomplete or absent.
#include "transcription/engines/host/model_catalog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/transcription/engines/test_audio.h"
#include "transcription/engines/host/pocketsphinx_service.h"

namespace velloran::testing {
namespace {

using namespace velloran::engines;

namespace fs = std::filesystem;

// Takes locale handling from plain text up to the service. Identifiers are first brought to
// canonical form, then looked up in a catalog built by hand, and last in catalogs read from model
// folders on disk. The fixture builds its folder tree before each test, and the tests pair that
// tree with an English model folder that is either present or absent. The same service then
// answers for status, supported locale and installation request, so the answers can be compared
// for one set of files.
TEST(CanonicalLocaleIdentifier, FollowsTheUsualCaseOfEachPart) {
  // An empty second string means the text is rejected whole, not repaired: "en-US.UTF-8" does not
  // become "en-US". Accepted text gets hyphens and a case per part, so "zh_hant_tw" gives a
  // lower-case language, a title-case script and an upper-case region.
  const std::pair<const char*, const char*> cases[] = {
      {"en-US", "en-US"},   {"en_us", "en-US"},     {"EN-us", "en-US"},        {"en", "en"},
      {"FR", "fr"},         {"zh_hant_tw", "zh-Hant-TW"}, {"es-419", "es-419"}, {"de-DE-1996", "de-DE-1996"},
      {"", ""},             {"e", ""},              {"english", ""},           {"en-", ""},
      {"en US", ""},        {"../en-US", ""},       {"en-U", ""},              {"en-US.UTF-8", ""},
  };
  for (const auto& [text, canonical] : cases) {
    EXPECT_EQ(canonicalLocaleIdentifier(text), canonical) << text;
  }
}

LanguageModel model(const std::string& identifier) { return {identifier, "/a", "/l", "/d", "p"}; }

TEST(ModelCatalog, ServesEquivalentIdentifiersWithTheCanonicalOne) {
  // fr-CA stands before fr-FR on purpose of the case "fr": the answer fr-FR shows that a bare
  // language does not simply take the first model listed. A region without a model, such as en-AU,
  // gets nothing rather than another region's model.
  const ModelCatalog catalog({model("en-US"), model("fr-CA"), model("fr-FR"), model("pt-PT"), model("en-GB")});
  const std::pair<const char*, const char*> cases[] = {
      {"en-US", "en-US"}, {"en_us", "en-US"}, {"EN-us", "en-US"}, {"en", "en-US"},   {"EN", "en-US"},
      {"en_GB", "en-GB"}, {"fr", "fr-FR"},    {"fr_ca", "fr-CA"}, {"pt", "pt-PT"},   {"en-AU", nullptr},
      {"de", nullptr},    {"de-DE", nullptr}, {"", nullptr},      {"en-US-x", nullptr},
  };
  for (const auto& [requested, served] : cases) {
    const LanguageModel* found = catalog.equivalentTo(requested);
    if (served) {
      ASSERT_NE(found, nullptr) << requested;
      EXPECT_EQ(found->identifier, served) << requested;
    } else {
      // The message is evaluated only when the check fails, that is when found is not null, so
      // reading its identifier here is sound.
      EXPECT_EQ(found, nullptr) << requested << " -> " << found->identifier;
    }
  }
}

// A system model folder with one complete model (links to the English files), one with its
// dictionary missing, and entries that are not locales.
class ModelFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path system = fs::path(folder_.path()) / "models";
    const fs::path english = kDebianEnglishModelFolder;
    // Spelled unlike the canonical fr-FR, so that the catalog has to convert the folder name for
    // its identifier yet keep the real spelling in its paths.
    fs::create_directories(system / "fr_fr");
    fs::create_directory_symlink(english / "en-us", system / "fr_fr" / "acoustic-model");
    fs::create_symlink(english / "en-us.lm.bin", system / "fr_fr" / "language-model.lm.bin");
    fs::create_symlink(english / "cmudict-en-us.dict", system / "fr_fr" / "pronunciation.dict");
    fs::create_directories(system / "de-DE");
    fs::create_directory_symlink(english / "en-us", system / "de-DE" / "acoustic-model");
    fs::create_symlink(english / "en-us.lm.bin", system / "de-DE" / "language-model.lm.bin");
    fs::create_directories(system / "it-IT" / "acoustic-model");  // every file there, all empty
    for (const char* file : {"acoustic-model/mdef", "acoustic-model/means", "acoustic-model/variances",
                             "acoustic-model/transition_matrices", "acoustic-model/noisedict", "acoustic-model/sendump",
                             "language-model.lm.bin", "pronunciation.dict"}) {
      // Opening the stream creates the file with no content. The folder must exist already, since
      // a stream does not create directories.
      std::ofstream(system / "it-IT" / file).flush();
    }
    // Neither this name nor the next is a valid identifier (a space, a dot), so both must be
    // absent from the catalog's list.
    fs::create_directories(system / "not a locale");
    fs::create_directories(system / "README.d");
    systemFolder_ = system.string();
  }

  std::unique_ptr<SpeechService> service(const std::string& englishFolder) {
    return makePocketSphinxService(ModelCatalog::fromFolders(englishFolder, systemFolder_));
  }

  AssetInventoryStatus statusOf(SpeechService& s, const std::string& identifier) {
    // Status is asked of a transcriber, not of a locale, so one is made even for locales without
    // any model, such as nl-NL.
    return s.status({s.makeTranscriber(Locale{identifier}, {}, {}, {ResultAttributeOption::audioTimeRange})});
  }

  ScratchFolder folder_;
  std::string systemFolder_;
};

TEST_F(ModelFolders, ListsTheEnglishModelAndEveryLocaleFolder) {
  const ModelCatalog catalog = ModelCatalog::fromFolders(kDebianEnglishModelFolder, systemFolder_);
  std::vector<std::string> identifiers;
  for (const LanguageModel& m : catalog.models()) identifiers.push_back(m.identifier);
  // Incomplete models are listed too, and the English one takes its place in identifier order
  // among those of the system folder.
  EXPECT_EQ(identifiers, (std::vector<std::string>{"de-DE", "en-US", "fr-FR", "it-IT"}));
  EXPECT_EQ(catalog.find("fr-FR")->dictionary, systemFolder_ + "/fr_fr/pronunciation.dict");
}

TEST_F(ModelFolders, StatusIsInstalledOnlyWhenEveryFileIsThere) {
  auto s = service(kDebianEnglishModelFolder);
  EXPECT_EQ(statusOf(*s, "en-US"), AssetInventoryStatus::installed);
  EXPECT_EQ(statusOf(*s, "fr-FR"), AssetInventoryStatus::installed);
  EXPECT_EQ(statusOf(*s, "de-DE"), AssetInventoryStatus::supported);
  EXPECT_EQ(statusOf(*s, "it-IT"), AssetInventoryStatus::supported) << "empty files are no model";
  EXPECT_EQ(statusOf(*s, "nl-NL"), AssetInventoryStatus::unsupported);
  EXPECT_EQ(s->supportedLocale(Locale{"FR"}), (Locale{"fr-FR"}));
  EXPECT_EQ(s->supportedLocale(Locale{"it"}), (Locale{"it-IT"}));
  EXPECT_EQ(s->supportedLocale(Locale{"nl"}), std::nullopt);
}

TEST_F(ModelFolders, InstallationRequestNamesWhatProvidesTheMissingFiles) {
  // Only English loses its files here: the links in fr_fr point to the real English folder, so
  // French stays complete.
  auto s = service(folder_.file("no-english-here"));
  const auto transcriberFor = [&](const char* identifier) {
    return std::vector<std::shared_ptr<SpeechTranscriber>>{
        s->makeTranscriber(Locale{identifier}, {}, {}, {ResultAttributeOption::audioTimeRange})};
  };
  // A null request means that nothing is left to install.
  EXPECT_EQ(s->assetInstallationRequest(transcriberFor("fr-FR")), nullptr);
  EXPECT_EQ(statusOf(*s, "en-US"), AssetInventoryStatus::supported) << "English is known without its files";

  const std::pair<const char*, std::string> missing[] = {
      {"en-US", "pocketsphinx-en-us"},
      {"de-DE", systemFolder_ + "/de-DE"},
  };
  for (const auto& [identifier, provider] : missing) {
    auto request = s->assetInstallationRequest(transcriberFor(identifier));
    ASSERT_NE(request, nullptr) << identifier;
    try {
      // Must throw, with a message naming the provider: a package for English, the model's own
      // folder for German.
      request->downloadAndInstall();
      FAIL() << identifier;
    } catch (const SpeechServiceError& error) {
      EXPECT_NE(std::string(error.what()).find(provider), std::string::npos) << error.what();
    }
  }
  // Reserving a locale succeeds even while its dictionary is missing.
  EXPECT_TRUE(s->reserve(Locale{"de-DE"}));
}

}  // namespace
}  // namespace velloran::testing
