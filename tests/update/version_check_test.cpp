/*
 * Table tests for parse_version and read_version_info. parse_version reads exactly three
 * dot-separated unsigned 32-bit numbers. read_version_info reads the update information JSON and
 * compares its version with the program's own. It returns UpToDate, Available carrying the linux
 * file's details, or Failed with a sentence naming what was wrong.
 */
#include "update/version_check.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

using V = std::array<uint32_t, 3>;

TEST(ParseVersion, Table) {
  // Accepted: any number of leading lowercase v's, surrounding whitespace, a + before a number,
  // values up to 4294967295. Rejected: fewer or more than three parts, a trailing dot, a suffix,
  // uppercase V, an empty part, a lone +, a minus sign, 4294967296 (one past the uint32 maximum)
  // and empty text.
  const std::vector<std::pair<std::string, std::optional<V>>> cases = {
      {"1.10.0", V{1, 10, 0}},      {"v1.11.0", V{1, 11, 0}},   {"vv1.11.0", V{1, 11, 0}},
      {" 2.0.0\n", V{2, 0, 0}},     {"+1.+2.+3", V{1, 2, 3}},   {"4294967295.0.0", V{4294967295u, 0, 0}},
      {"1.11", std::nullopt},       {"1.11.0.0", std::nullopt}, {"1.11.0.", std::nullopt},
      {"1.11.0-beta", std::nullopt}, {"V1.11.0", std::nullopt}, {"1..0", std::nullopt},
      {"1.+.0", std::nullopt},      {"-1.0.0", std::nullopt},   {"4294967296.0.0", std::nullopt},
      {"", std::nullopt},
  };
  // The text is quoted in the message so whitespace cases can be told apart.
  for (const auto& [text, want] : cases) EXPECT_EQ(parse_version(text), want) << '"' << text << '"';
}

// Gives {"version": "…", "files": …}, with `rest` placed before the closing brace so callers can
// add keys such as notes.
std::string info_json(const std::string& version, const std::string& files, const std::string& rest = "") {
  return R"({"version": ")" + version + R"(", "files": )" + files + rest + "}";
}

// The digest is mixed case so 304 can show it lowercased.
const std::string kLinux = R"({"linux": {"file": "korvane-1.11.0.tar.gz", "sha256": "ABCdef01"}})";

TEST(ReadVersionInfo, DecidesByVersionAndNamesTheSentences) {
  struct Case {
    std::string json;
    std::string want;  // "UpToDate", "Available" or the failure's sentence
  };
  // 1.9.99 is up to date while 1.10.1 is available, so versions compare by number and not as text.
  // A missing linux entry, a missing sha256 or a non-string file all read as not available. File
  // names with "..", "/", "\", nothing, or a leading "-" are invalid. Trailing text after the
  // JSON, or no text, cannot be read.
  const std::vector<Case> cases = {
      {info_json("1.10.0", kLinux), "UpToDate"},
      {info_json("1.9.99", kLinux), "UpToDate"},
      {info_json("1.10.1", kLinux), "Available"},
      {info_json("2.0.0", kLinux), "Available"},
      {info_json("v1.11.0", kLinux) + " \r\n\t", "Available"},
      {info_json("1.11.0", R"({"windows": {"file": "k.zip", "sha256": "00"}})"),
       "Version 1.11.0 is not available for this system yet"},
      {info_json("1.11.0", R"({"linux": {"file": "k.tar"}})"), "Version 1.11.0 is not available for this system yet"},
      {info_json("1.11.0", R"({"linux": {"file": 5, "sha256": "00"}})"),
       "Version 1.11.0 is not available for this system yet"},
      {info_json("1.11.0", R"({"linux": {"file": "../x", "sha256": "00"}})"),
       "The update information names an invalid file"},
      {info_json("1.11.0", R"({"linux": {"file": "a/b", "sha256": "00"}})"),
       "The update information names an invalid file"},
      {info_json("1.11.0", R"({"linux": {"file": "a\\b", "sha256": "00"}})"),
       "The update information names an invalid file"},
      {info_json("1.11.0", R"({"linux": {"file": "", "sha256": "00"}})"),
       "The update information names an invalid file"},
      {info_json("1.11.0", R"({"linux": {"file": "-o x", "sha256": "00"}})"),
       "The update information names an invalid file"},
      {info_json("1.11", kLinux), "The update information has an unreadable version"},
      {R"({"version": 1})", "The update information has no version"},
      {"[1]", "The update information has no version"},
      {info_json("1.11.0", kLinux) + " x", "The update information could not be read"},
      {"", "The update information could not be read"},
  };
  for (const Case& c : cases) {
    UpdateState s = read_version_info(c.json);
    // Any other state yields "?", which matches no row.
    std::string got = s.is<UpdateState::UpToDate>()    ? "UpToDate"
                      : s.is<UpdateState::Available>() ? "Available"
                      : s.is<UpdateState::Failed>()    ? std::get<UpdateState::Failed>(s.value).message
                                                       : "?";
    EXPECT_EQ(got, c.want) << c.json;
  }
}

TEST(ReadVersionInfo, AvailableCarriesTheLowerCaseDigestAndTheStringNotes) {
  // Non-string notes (3, null) are dropped and the strings keep their order.
  UpdateState s = read_version_info(info_json("1.11.0", kLinux, R"(, "notes": [3, "Faster", null, "Fixes"])"));
  ASSERT_TRUE(s.is<UpdateState::Available>());
  const UpdateInfo& info = std::get<UpdateState::Available>(s.value).info;
  EXPECT_EQ(info, (UpdateInfo{"1.11.0", "korvane-1.11.0.tar.gz", "abcdef01", {"Faster", "Fixes"}}));
  // A notes value that is not a list leaves the notes empty but still counts as Available.
  s = read_version_info(info_json("1.11.0", kLinux, R"(, "notes": "not a list")"));
  EXPECT_TRUE(std::get<UpdateState::Available>(s.value).info.notes.empty());
}

}  // namespace
}  // namespace korvane
