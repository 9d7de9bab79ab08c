// The built Velloran program file: the property list it carries, the entitlements
// it is signed with, and a run as the host application starts it.
#include <gtest/gtest.h>

#include <elf.h>

#include <cstring>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/scratch_folder.h"

namespace velloran::testing {
namespace {

using support::readFile;

// The bytes of the named section of a 64-bit ELF file, or nothing.
std::optional<std::string> elfSection(const std::string& file, const std::string& name) {
  // The size test comes first, so the magic number and the class byte are read only from a file
  // long enough to hold a whole ELF header. A 32-bit file gives nothing, since its headers are
  // laid out differently.
  if (file.size() < sizeof(Elf64_Ehdr) || std::memcmp(file.data(), ELFMAG, SELFMAG) != 0 ||
      file[EI_CLASS] != ELFCLASS64) {
    return std::nullopt;
  }
  Elf64_Ehdr header;
  // Copied out instead of cast in place, because the bytes of a string need not be aligned for the
  // ELF structures.
  std::memcpy(&header, file.data(), sizeof header);
  const auto sectionHeader = [&](std::size_t index) {
    Elf64_Shdr section;
    std::memcpy(&section, file.data() + header.e_shoff + index * header.e_shentsize, sizeof section);
    return section;
  };
  // sectionHeader checks no bounds itself, so the table's extent is compared with the file size
  // before its first call: a table at 1000 with ten headers of 64 bytes needs a file of at least
  // 1640 bytes.
  if (header.e_shoff + std::size_t{header.e_shnum} * header.e_shentsize > file.size()) return std::nullopt;
  const Elf64_Shdr names = sectionHeader(header.e_shstrndx);
  for (std::size_t i = 0; i < header.e_shnum; ++i) {
    const Elf64_Shdr section = sectionHeader(i);
    if (names.sh_offset + section.sh_name >= file.size()) continue;
    // sh_name is an offset into the section that e_shstrndx selects, where each name ends with a
    // zero byte; the comparison stops there, or at the string's own terminator if the file ends
    // first.
    if (name != file.c_str() + names.sh_offset + section.sh_name) continue;
    // substr would silently shorten a section that runs past the end of the file, so such a
    // section gives nothing instead.
    if (section.sh_offset + section.sh_size > file.size()) return std::nullopt;
    return file.substr(section.sh_offset, section.sh_size);
  }
  return std::nullopt;
}

// The <key>/<value> pairs of a flat property-list dictionary.
std::map<std::string, std::string> plistEntries(const std::string& plist) {
  std::map<std::string, std::string> entries;
  // Group 1 is the key, group 3 the text of a string, group 4 the word true or false. A key with
  // another kind of value, such as an array, matches nothing and is left out.
  const std::regex entry(R"(<key>([^<]*)</key>\s*(<string>([^<]*)</string>|<(true|false)/>))");
  for (auto it = std::sregex_iterator(plist.begin(), plist.end(), entry); it != std::sregex_iterator(); ++it) {
    const std::smatch& match = *it;
    // Testing whether group 3 took part, not whether it is empty, keeps an empty string element as
    // "". A repeated key keeps its last value.
    entries[match[1]] = match[3].matched ? match[3].str() : match[4].str();
  }
  return entries;
}

TEST(VelloranProgram, CarriesItsPropertyListInTheInfoPlistSection) {
  const std::optional<std::string> section = elfSection(readFile(VELLORAN_PROGRAM), ".info_plist");
  ASSERT_TRUE(section) << "no .info_plist section in " << VELLORAN_PROGRAM;
  // Compared byte for byte, so padding or a closing zero byte in the section would fail too.
  EXPECT_EQ(*section, readFile(VELLORAN_INFO_PLIST));

  const auto entries = plistEntries(*section);
  // The count catches an added string or boolean entry, which the lookups below would miss; a
  // missing key makes at() throw, which fails the test.
  EXPECT_EQ(entries.size(), 8u);
  EXPECT_EQ(entries.at("CFBundleExecutable"), "Velloran");
  EXPECT_EQ(entries.at("CFBundleIdentifier"), "local.meetings.velloran");
  EXPECT_EQ(entries.at("CFBundleName"), "Velloran");
  EXPECT_EQ(entries.at("CFBundlePackageType"), "APPL");
  EXPECT_EQ(entries.at("CFBundleShortVersionString"), "1.0");
  EXPECT_EQ(entries.at("CFBundleVersion"), "1");
  EXPECT_EQ(entries.at("LSMinimumSystemVersion"), "14.0");
  EXPECT_EQ(entries.at("NSSpeechRecognitionUsageDescription"),
            "Corvanta transcribes meeting audio locally on this Mac.");
}

TEST(VelloranProgram, EntitlementsAreAllGranted) {
  const auto entries = plistEntries(readFile(VELLORAN_ENTITLEMENTS));
  const std::map<std::string, std::string> expected{
      {"com.apple.security.inherit", "true"},
      {"com.apple.security.cs.allow-jit", "true"},
      {"com.apple.security.cs.allow-unsigned-executable-memory", "true"},
      {"com.apple.security.cs.disable-library-validation", "true"},
      {"com.apple.security.device.audio-input", "true"},
      {"com.apple.security.device.camera", "true"}};
  // Comparing whole maps also fails on an entitlement that is added, missing or set to false.
  EXPECT_EQ(entries, expected);
}

struct ProcessOutcome {
  std::string standardOutput;
  std::string standardError;
  int exitStatus = -1;
};

// Runs the program with `arguments`, its output captured.
ProcessOutcome runProgram(const std::vector<std::string>& arguments) {
  const support::RunResult run = support::runProgram(VELLORAN_PROGRAM, arguments);
  return {run.out, run.err, run.status};
}

TEST(VelloranProgram, WithoutArgumentsWritesTheUsageToStandardError) {
  const ProcessOutcome outcome = runProgram({});
  EXPECT_EQ(outcome.standardOutput, "");
  EXPECT_EQ(outcome.standardError,
            "{\"error\":\"Usage: Velloran <status|install|transcribe> [--locale en-US] [--input path]\"}\n");
  EXPECT_EQ(outcome.exitStatus, 1);
}

TEST(VelloranProgram, StatusAnswersOnStandardOutputWithStatusZero) {
  const ProcessOutcome outcome = runProgram({"status", "--locale", "en-US"});
  EXPECT_EQ(outcome.standardError, "");
  EXPECT_EQ(outcome.exitStatus, 0);
  // rfind with position 0 tries only the start of the text, so 0 means the output begins with this
  // prefix; the status value after it is left open.
  EXPECT_EQ(outcome.standardOutput.rfind("{\"assetStatus\":\"", 0), 0u) << outcome.standardOutput;
  EXPECT_EQ(outcome.standardOutput.back(), '\n');
}

}  // namespace
}  // namespace velloran::testing
