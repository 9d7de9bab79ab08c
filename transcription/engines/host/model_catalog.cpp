/*
 * Builds a sorted list of speech models, one per locale, from folder names, and finds the model
 * that serves a requested locale. Folder names and requests pass through the same canonical form,
 * which lets lookups compare plain strings. fromFolders collects the candidates, the constructor
 * orders them and drops duplicates, and equivalentTo relies on that order for its last choice.
 * Being listed does not mean a model is usable: modelFilesInstalled looks at the disk anew on each
 * call.
 */
#include "transcription/engines/host/model_catalog.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <map>

namespace velloran::engines {
namespace {

// A model file that can be used: a regular file, not empty, that this process may read.
// (PocketSphinx ends the whole process when it meets an unusable model file, so an
// empty one, say a download cut short, counts as missing.)
bool readableFile(const std::string& path) {
  struct stat info {};
  // stat follows symbolic links, so a link to a usable file passes. The size is looked at only
  // after stat has succeeded and filled in the record.
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
         ::access(path.c_str(), R_OK) == 0;
}

bool readableFolder(const std::string& path) {
  struct stat info {};
  // Read permission allows listing the folder, and execute permission allows reaching the files
  // inside it.
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && ::access(path.c_str(), R_OK | X_OK) == 0;
}

std::string lower(std::string text) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char may hold.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::vector<std::string> subtags(const std::string& identifier) {
  // Starting with one empty part means the result is never empty, so callers may use front().
  // "en--US" gives "en", "" and "US", and the empty part is refused later.
  std::vector<std::string> parts(1);
  for (char c : identifier) {
    if (c == '-' || c == '_') {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

bool allOf(const std::string& text, int (*test)(int)) {
  // all_of is true for an empty range, so empty text has to be refused separately.
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [test](char c) { return test(static_cast<unsigned char>(c)) != 0; });
}

// Without a hyphen find returns npos, and substr then yields the whole text: "en-US" and "en" both
// give "en".
std::string languageOf(const std::string& canonical) { return canonical.substr(0, canonical.find('-')); }

// The regions a language alone stands for, where the first model of the language in
// identifier order would not be the expected one.
const std::map<std::string, std::string>& defaultRegions() {
  static const std::map<std::string, std::string> regions{
      {"en", "en-US"}, {"es", "es-ES"}, {"fr", "fr-FR"}, {"de", "de-DE"}, {"pt", "pt-BR"}, {"zh", "zh-CN"}};
  return regions;
}

std::vector<LanguageModel> systemModels(const std::string& folder) {
  std::vector<LanguageModel> models;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return models;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    const std::string identifier = canonicalLocaleIdentifier(name);
    const std::string base = folder + "/" + name;
    // The entries "." and ".." are dropped here too, as neither has a canonical form. The path
    // keeps the folder's own spelling, so a folder "en_GB" is listed as "en-GB" but still opened
    // as "en_GB".
    if (identifier.empty() || !readableFolder(base)) continue;
    const std::string binaryLm = base + "/language-model.lm.bin";
    const std::string arpaLm = base + "/language-model.lm";
    // The ARPA file is chosen only when it is usable and the binary one is not. With neither
    // present the binary path is recorded, and modelFilesInstalled then reports the model as not
    // installed.
    models.push_back({identifier, base + "/acoustic-model", readableFile(arpaLm) && !readableFile(binaryLm) ? arpaLm : binaryLm,
                      base + "/pronunciation.dict", "the model folder " + base});
  }
  ::closedir(dir);
  return models;
}

}  // namespace

const std::vector<std::string>& requiredAcousticFiles() {
  static const std::vector<std::string> files{"mdef", "means", "variances", "transition_matrices", "noisedict"};
  return files;
}

bool modelFilesInstalled(const LanguageModel& model) {
  if (!readableFolder(model.acousticModel)) return false;
  for (const std::string& file : requiredAcousticFiles()) {
    if (!readableFile(model.acousticModel + "/" + file)) return false;
  }
  // Either file is enough.
  if (!readableFile(model.acousticModel + "/sendump") && !readableFile(model.acousticModel + "/mixture_weights")) {
    return false;
  }
  return readableFile(model.languageModel) && readableFile(model.dictionary);
}

std::string canonicalLocaleIdentifier(const std::string& text) {
  const std::vector<std::string> parts = subtags(text);
  const std::string& language = parts.front();
  if (language.size() < 2 || language.size() > 3 || !allOf(language, std::isalpha)) return "";
  std::string canonical = lower(language);
  for (std::size_t i = 1; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    // Parts are told apart by length and character class alone, and they keep the order in which
    // they were given.
    if (part.size() == 4 && allOf(part, std::isalpha)) {  // script
      canonical += "-" + upper(part.substr(0, 1)) + lower(part.substr(1));
    } else if ((part.size() == 2 && allOf(part, std::isalpha)) || (part.size() == 3 && allOf(part, std::isdigit))) {
      // Three digits also make a region, so "es-419" passes unchanged.
      canonical += "-" + upper(part);  // region
    } else if (part.size() >= 4 && part.size() <= 8 && allOf(part, std::isalnum)) {
      // Four letters were already taken as a script, so a four-character part gets here only if it
      // holds a digit, as in "de-1996".
      canonical += "-" + lower(part);  // variant
    } else {
      // One unfit part, an empty one included, rejects the whole identifier.
      return "";
    }
  }
  return canonical;
}

ModelCatalog ModelCatalog::onThisSystem() { return fromFolders(kDebianEnglishModelFolder, kSystemModelFolder); }

ModelCatalog ModelCatalog::fromFolders(const std::string& englishFolder, const std::string& systemFolder) {
  std::vector<LanguageModel> models = systemModels(systemFolder);
  // Debian's English model is always known; a folder of the same locale under the
  // system model folder does not replace it.
  models.erase(std::remove_if(models.begin(), models.end(), [](const LanguageModel& m) { return m.identifier == "en-US"; }),
               models.end());
  // Added without looking at the disk, so a missing English model can still be named along with
  // its provider. It comes last, and the constructor keeps the first of equal identifiers, which
  // is why any other "en-US" is erased beforehand.
  models.push_back({"en-US", englishFolder + "/en-us", englishFolder + "/en-us.lm.bin",
                    englishFolder + "/cmudict-en-us.dict",
                    "the Debian package pocketsphinx-en-us (it provides " + englishFolder + ")"});
  return ModelCatalog(std::move(models));
}

ModelCatalog::ModelCatalog(std::vector<LanguageModel> models) : models_(std::move(models)) {
  // unique removes only neighbours, so sorting must come first. The stable sort keeps equal
  // identifiers in their given order, and the earliest of them survives.
  std::stable_sort(models_.begin(), models_.end(),
                   [](const LanguageModel& a, const LanguageModel& b) { return a.identifier < b.identifier; });
  models_.erase(std::unique(models_.begin(), models_.end(),
                            [](const LanguageModel& a, const LanguageModel& b) { return a.identifier == b.identifier; }),
                models_.end());
}

const LanguageModel* ModelCatalog::find(const std::string& identifier) const {
  for (const LanguageModel& model : models_) {
    // The pointer refers into models_, so it must not outlive the catalog.
    if (model.identifier == identifier) return &model;
  }
  return nullptr;
}

const LanguageModel* ModelCatalog::equivalentTo(const std::string& identifier) const {
  const std::string canonical = canonicalLocaleIdentifier(identifier);
  if (canonical.empty()) return nullptr;
  if (const LanguageModel* exact = find(canonical)) return exact;
  // A request that names more than a language is never widened: "en-AU" finds nothing when only
  // "en-US" is listed.
  if (canonical.find('-') != std::string::npos) return nullptr;
  const auto preferred = defaultRegions().find(canonical);
  if (preferred != defaultRegions().end()) {
    // When the default region has no model the search goes on, so "en" can still be served by
    // "en-GB".
    if (const LanguageModel* model = find(preferred->second)) return model;
  }
  for (const LanguageModel& model : models_) {
    if (languageOf(model.identifier) == canonical) return &model;
  }
  return nullptr;
}

}  // namespace velloran::engines
