// Marks that someone else wrote into a side file or a project, opened:
// spans that stand the wrong way round are put in order, and no command then
// acts on a reversed span ("Delete part after loop" keeps the loop). A side
// file states its audio's length, so nothing of it lies past that; in a
// project only positions no audio could reach are put at the take's end.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/commands/open_file.h"
#include "command_fixture.h"
#include "project/json_writer.h"
#include "project/stored_records.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kLength = 1000;

std::string marker_json(const std::string& pos, const std::string& end) {
  return R"({"pos": )" + pos + R"(, "end": )" + end +
         R"(, "name": "m", "info": "", "purpose": "Basic", "trigger_note": null, "bpm": null, "beats_per_bar": null, "ramp": false})";
}

std::string meta_json(const std::string& downbeat, const std::string& loops, const std::string& markers) {
  return R"({"title": "a", "comments": "", "filename": "", "rate": 44100, "depth": "Float32", "tempo": 120, )"
         R"("beats": 0, "tempo_synced": false, "downbeat": )" +
         downbeat + R"(, "loops": )" + loops + R"(, "frozen": false, "markers": )" + markers + "}";
}

struct Span {
  uint64_t start, end;
  bool operator==(const Span&) const = default;
};

struct Case {
  const char* what;
  std::string downbeat, loops, markers;
  std::optional<uint64_t> want_downbeat;
  std::vector<Span> want_loops;
  std::vector<Span> want_marks;  // pos and end (end = pos for a plain marker)
  std::optional<std::vector<Span>> project_loops{};  // where a project keeps what a side file cannot hold
};

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      {"a loop written end first", "null", "[[800, 200]]", "[]", std::nullopt, {{200, 800}}, {}},
      {"a reversed loop past the end", "null", "[[5000, 10]]", "[]", std::nullopt, {{10, kLength}}, {},
       std::vector<Span>{{10, 5000}}},
      {"a region that ends before it starts", "null", "[]", "[" + marker_json("700", "300") + "]", std::nullopt, {},
       {{300, 700}}},
      {"a downbeat at 10^15", "1000000000000000", "[]", "[]", kLength, {}, {}},
      {"marks past any length", "18446744073709551615", "[[18446744073709551615, 3]]",
       "[" + marker_json("1000000000000000", "null") + "," + marker_json("5", "18446744073709551615") + "]", kLength,
       {{3, kLength}}, {{kLength, kLength}, {5, kLength}}},
      {"marks within the audio stay", "999", "[[0, 1000]]", "[" + marker_json("1000", "null") + "]", 999,
       {{0, kLength}}, {{kLength, kLength}}},
  };
  return all;
}

struct StoredValues : CommandTest {
  void expect_marks(const Case& c, const SampleDoc& doc, bool project) {
    EXPECT_EQ(doc.length(), kLength);
    EXPECT_EQ(doc.downbeat, c.want_downbeat);
    std::vector<Span> loops, marks;
    for (const LoopSpan& l : doc.loops) loops.push_back({l.start, l.end});
    for (const Marker& m : doc.markers) marks.push_back({m.pos, m.end.value_or(m.pos)});
    EXPECT_EQ(loops, project && c.project_loops ? *c.project_loops : c.want_loops);
    EXPECT_EQ(marks, c.want_marks);
  }
};

TEST_F(StoredValues, ASideFilesMarksAreKeptInTheirDomain) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    const std::string wav = write_fixture("a.wav", std::vector<float>(kLength, 0.25f));
    test::write_text(dir.file("a.kor"), R"({"format": "korvane-sample", "version": 1, "len": 1000, "rate": 44100, )"
                                        R"("bpm": 120, "beats_per_bar": 4, "meta": )" +
                                            meta_json(c.downbeat, c.loops, c.markers) + "}");
    app.dialog.reset();
    open_file(app, wav);
    ASSERT_FALSE(app.dialog);
    EXPECT_EQ(app.status_text, "Loaded a.wav with its markers and settings");
    expect_marks(c, *app.doc, false);
    if (app.doc->loops.empty()) continue;
    // The part after the loop's far end goes; the loop itself stays.
    app.current_loop = 0;
    const uint64_t far_end = app.doc->loops[0].end;
    run(CommandKind::DeleteAfterLoop);
    EXPECT_EQ(app.doc->length(), far_end);
  }
}

TEST_F(StoredValues, AProjectTakesMarksAreKeptInTheirDomain) {
  fs::create_directories(dir.file("song/Audio Files"));
  write_fixture("song/Audio Files/Take 1.wav", std::vector<float>(kLength, 0.25f));
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.what);
    test::write_text(dir.file("song/song.korvane"),
                     R"({"format": "korvane-project", "version": 2, "current": 1, "take_count": 1, "takes": [)"
                     R"({"no": 1, "file": "Audio Files/Take 1.wav", "meta": )" +
                         meta_json(c.downbeat, c.loops, c.markers) +
                         R"(}], "shared_markers": null, "settings": )" + json_pretty_text(settings_json(Settings{})) +
                         "}");
    app.dialog.reset();
    open_file(app, dir.file("song/song.korvane"));
    ASSERT_FALSE(app.dialog) << std::get<Dialog::Error>(app.dialog->kind).message;
    expect_marks(c, *app.doc, true);
  }
}

}  // namespace
}  // namespace korvane
