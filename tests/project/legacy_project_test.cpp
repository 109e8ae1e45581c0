// The older single-file project form.
#include <gtest/gtest.h>

#include "io/wav_writer.h"
#include "project/legacy_project.h"
#include "project/project_file.h"
#include "legacy_files.h"
#include "project_test_support.h"

namespace korvane {
namespace {

using test::header_json;
using test::legacy_file;
using test::TempDir;
using test::wav_image;

// Loads the bytes under a path that does not exist, so only the bytes decide the outcome, and
// folds success into the text "(loaded)" so that each case compares against a single string.
std::string error_of(const std::vector<uint8_t>& bytes) {
  auto r = load_project("/nowhere/old.kor", bytes);
  return r ? "(loaded)" : r.error();
}

// The header says 22050 Hz while the image holds 300 frames at 48000 Hz. The document takes its
// rate and length from the image, and its title, depth, downbeat and tempo sync from the header. A
// header version of 7 still loads. The legacy form yields no kept takes and no shared markers,
// with current and max take both 1.
TEST(LegacyProject, ReadsOneDocumentAndItsSettings) {
  OrderedJson h = header_json();
  h["settings"]["bpm"] = 88.0;
  h["version"] = 7;  // not looked at
  auto r = load_project("/nowhere/old.kor", legacy_file(h.dump(), wav_image(48000, 300)));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->doc.title, "Old");
  EXPECT_EQ(r->doc.rate, 48000u);
  EXPECT_EQ(r->doc.length(), 300u);
  EXPECT_EQ(r->doc.depth, SampleDepth::Int16);
  EXPECT_EQ(r->doc.downbeat, 12u);
  EXPECT_TRUE(r->doc.tempo_synced);
  EXPECT_NE(r->doc.revision, 0u);
  EXPECT_EQ(r->settings.bpm, 88.0f);
  EXPECT_TRUE(r->takes.empty());
  EXPECT_FALSE(r->shared_markers);
  EXPECT_EQ(r->current, 1u);
  EXPECT_EQ(r->max_take, 1u);
  EXPECT_FALSE(r->current_form);
}

TEST(LegacyProject, HeaderLengthAndImageFaults) {
  const std::string header = header_json().dump();
  const auto wav = wav_image(44100, 10);
  // 21 is the prefix that legacy_file writes ahead of the header: the magic followed by eight
  // length bytes.
  const size_t file_len = 21 + header.size() + wav.size();
  // All of the rest is header: the image is empty.
  EXPECT_EQ(error_of(legacy_file(header, {})), "Failed to read enough bytes.");
  // A claimed length of file_len - 20 is the header plus the image plus one byte, one more than
  // follows the prefix. An overshoot, even by a single byte, is damage rather than a short read.
  EXPECT_EQ(error_of(legacy_file(header, wav, file_len - 20)), "The project file is damaged");
  // The largest length is refused in the same way as an overshoot of one.
  EXPECT_EQ(error_of(legacy_file(header, wav, UINT64_MAX)), "The project file is damaged");
  // A zero length leaves the header empty, so JSON parsing fails at once.
  EXPECT_EQ(error_of(legacy_file(header, wav, 0)),
            "The project file is damaged: EOF while parsing a value at line 1 column 0");
  EXPECT_EQ(error_of(legacy_file(" " + header + "\n", wav)), "(loaded)");  // spaces around the header are fine
  EXPECT_EQ(error_of(legacy_file(header + "x", wav)),
            "The project file is damaged: trailing characters at line 1 column " + std::to_string(header.size() + 1));
  OrderedJson no_settings = header_json();
  no_settings.erase("settings");
  std::string e = error_of(legacy_file(no_settings.dump(), wav));
  // Only the prefix is compared, by rfind at position 0, since the column number depends on the
  // dumped text.
  EXPECT_EQ(e.rfind("The project file is damaged: missing field `settings` at line 1 column ", 0), 0u) << e;
}

// The result depends on both keys. A reversed loop_pts pair is put in order. A loop_pts span that
// already appears in loops is not added twice. Loops alone keep their stored order. A new loop_pts
// span such as 20..30 joins the list, which then comes back ordered by start: 20, 100, 900.
TEST(LegacyProject, LoopPoints) {
  struct Case {
    const char* loops;  // null: no "loops" key
    const char* loop_pts;
    std::vector<LoopSpan> expected;
  };
  const Case cases[] = {
      {nullptr, "[500, 100]", {{100, 500}}},
      {"[[100, 500]]", "[500, 100]", {{100, 500}}},
      {"[[900, 950], [100, 500]]", nullptr, {{900, 950}, {100, 500}}},
      {"[[900, 950], [100, 500]]", "[20, 30]", {{20, 30}, {100, 500}, {900, 950}}},
  };
  for (const Case& c : cases) {
    OrderedJson h = header_json();
    if (c.loops) h["loops"] = OrderedJson::parse(c.loops);
    if (c.loop_pts) h["loop_pts"] = OrderedJson::parse(c.loop_pts);
    auto r = load_project("/x.kor", legacy_file(h.dump(), wav_image(44100, 10)));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->doc.loops, c.expected) << h.dump();
  }
}

TEST(LegacyProject, ImageRateZeroTakesTheHeaderRate) {
  auto wav = wav_image(44100, 10);
  // Zeroing bytes 24 to 31 leaves the image claiming 0 Hz, so the header's 22050 must be used.
  std::fill(wav.begin() + 24, wav.begin() + 32, 0);  // rate and byte rate
  auto r = load_project("/x.kor", legacy_file(header_json().dump(), wav));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->doc.rate, 22050u);
  // A header rate nothing plays is refused by that reason, never taken.
  const std::pair<uint32_t, const char*> rates[] = {{0u, "0"}, {4'294'967'295u, "4,294,967,295"}};
  // Both ends are covered: 0 and the largest 32-bit rate, with the rate shown using thousands
  // separators in the message.
  for (const auto& [rate, shown] : rates) {
    OrderedJson h = header_json();
    h["rate"] = rate;
    EXPECT_EQ(error_of(legacy_file(h.dump(), wav)),
              std::string("The sample rate of ") + shown + " Hz is outside 1 Hz to 1,536,000 Hz");
  }
}

}  // namespace
}  // namespace korvane
