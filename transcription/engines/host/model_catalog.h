// The languages this service knows, from the PocketSphinx model folders on the system:
// Debian's US English model (package pocketsphinx-en-us) and every folder under the
// system model folder, each named after its locale:
//
//   /usr/share/velloran/models/<locale>/acoustic-model/      the acoustic model folder
//                                                            (mdef, means, variances,
//                                                            transition_matrices, noisedict,
//                                                            sendump or mixture_weights)
//   /usr/share/velloran/models/<locale>/language-model.lm.bin  (or language-model.lm, ARPA)
//   /usr/share/velloran/models/<locale>/pronunciation.dict
//
// The folders are fixed when the program is built; nothing else configures them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velloran::engines {

// Where one language's model lives, and where it comes from when it is missing.
struct LanguageModel {
  std::string identifier;     // canonical, e.g. "en-US"
  std::string acousticModel;  // folder
  std::string languageModel;  // file
  std::string dictionary;     // file
  std::string provider;       // what installs the files, for the user
};

inline constexpr const char* kDebianEnglishModelFolder = "/usr/share/pocketsphinx/model/en-us";
inline constexpr const char* kSystemModelFolder = "/usr/share/velloran/models";

// The files an acoustic model folder must hold (besides sendump or mixture_weights).
const std::vector<std::string>& requiredAcousticFiles();

// Whether every file of the model is present, a regular file, not empty, and readable.
bool modelFilesInstalled(const LanguageModel& model);

// The canonical form of a locale identifier: '_' becomes '-', the language lower case,
// a script title case, a region upper case ("EN_us" -> "en-US", "zh_hant_tw" ->
// "zh-Hant-TW"). Empty when the text is not a locale identifier.
std::string canonicalLocaleIdentifier(const std::string& text);

class ModelCatalog {
 public:
  // The catalog of this system: the Debian English model, then the system model folder.
  static ModelCatalog onThisSystem();

  // A catalog over the given folders (the first argument stands for Debian's English
  // model folder), for tests.
  static ModelCatalog fromFolders(const std::string& englishFolder, const std::string& systemFolder);

  explicit ModelCatalog(std::vector<LanguageModel> models);

  // The model that serves `identifier`: equal identifiers ignoring case and '-'/'_', or,
  // for a language alone ("en"), that language's default region (the US for English,
  // otherwise the first of the language in identifier order). nullptr when none.
  const LanguageModel* equivalentTo(const std::string& identifier) const;

  // The model whose canonical identifier is exactly `identifier`, or nullptr.
  const LanguageModel* find(const std::string& identifier) const;

  const std::vector<LanguageModel>& models() const { return models_; }

 private:
  std::vector<LanguageModel> models_;  // sorted by identifier, unique
};

}  // namespace velloran::engines
