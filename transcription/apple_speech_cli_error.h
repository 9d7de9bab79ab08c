// Velloran's own error: the command line cannot be used, or the speech service cannot
// serve the request. Its user-facing description is its message, unchanged.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace velloran {

class AppleSpeechCLIError : public std::exception {
 public:
  enum class Case { invalidArguments, unavailable };

  static AppleSpeechCLIError invalidArguments(std::string message) {
    return AppleSpeechCLIError(Case::invalidArguments, std::move(message));
  }
  static AppleSpeechCLIError unavailable(std::string message) {
    return AppleSpeechCLIError(Case::unavailable, std::move(message));
  }

  Case errorCase() const { return case_; }
  // The user-facing description.
  const std::string& errorDescription() const { return message_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  AppleSpeechCLIError(Case errorCase, std::string message) : case_(errorCase), message_(std::move(message)) {}

  Case case_;
  std::string message_;
};

}  // namespace velloran
