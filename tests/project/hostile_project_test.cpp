// Project texts written by someone else to cost the window: huge numbers
// and strings, a million markers, thousands of takes naming one file. Each
// is refused with a short message before it costs much, or opens.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "app/commands/open_file.h"
#include "io/wav_writer.h"
#include "project/json_reader.h"
#include "project_saves.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using test::dialog_text;
using test::make_test_doc;
using test::TempDir;
using test::write_text;

// A valid project up to "takes", whose rest the case writes.
const std::string kHead = R"({"format": "korvane-project", "version": 2, "current": 1, "take_count": 1, )";

// One take's entry with `markers` (a JSON array) and `file`.
std::string take_entry(uint32_t no, const std::string& file, const std::string& markers = "[]",
                       const std::string& title = "\"T\"") {
  return R"({"no": )" + std::to_string(no) + R"(, "file": )" + file + R"(, "meta": {"title": )" + title +
         R"(, "comments": "", "filename": "", "rate": 44100, "depth": "Float32", "tempo": 120, "beats": 0,
         "tempo_synced": false, "downbeat": null, "loops": [], "frozen": false, "markers": )" +
         markers + "}}";
}

std::string project_text(const std::string& takes) {
  return kHead + R"("takes": [)" + takes + R"(], "shared_markers": null, "settings": )" +
         json_pretty_text(settings_json(Settings{})) + "}";
}

class HostileProject : public ::testing::Test {
 protected:
  // Opens `text` as the window does; the message it gave.
  std::string open(const std::string& text) {
    write_text(path(), text);
    app.dialog.reset();
    open_project(app, path());
    return dialog_text(app);
  }
  std::string path() const { return dir.file("song.korv"); }
  std::string refused(const std::string& reason) const {
    return "Could not open " + path() + ": The project file is damaged: " + reason;
  }

  TempDir dir;
  AppState app;
};

TEST_F(HostileProject, LongNumbersAndStringsAreRefusedWithAShortMessage) {
  const std::string huge_number(1'000'000, '7');
  const std::string huge_string = "\"" + std::string(2'000'000, 'a') + "\"";
  const std::string long_string = "\"" + std::string(500'000, 'b') + "\"";
  const std::string good = project_text(take_entry(1, "null"));
  auto replaced = [&](const std::string& what, const std::string& by) {
    std::string t = good;
    return t.replace(t.find(what), what.size(), by);
  };
  const struct {
    const char* what;
    std::string text;
    std::string quoted;  // what the message quotes of it, when it does
  } cases[] = {
      {"a number of a million digits", replaced("\"version\": 2", "\"version\": " + huge_number),
       "a number longer than 100 characters at line 1 column 42"},
      {"a number far beyond a double", replaced("\"version\": 2", "\"version\": 1e99999"), "1e99999"},
      {"a title of two million bytes", replaced("\"T\"", huge_string), "a string longer than 1048576 bytes"},
      {"a long string where a number goes", replaced("\"version\": 2", "\"version\": " + long_string),
       "invalid type: string \"" + std::string(60, 'b') + "\u2026\", expected u32"},
      {"a long variant name", replaced("\"Float32\"", long_string),
       "unknown variant `" + std::string(60, 'b') + "\u2026`"},
      {"a long string cut by a control character", replaced("\"T\"", "\"" + std::string(400'000, 'c') + "\x01\""),
       "cccc\u2026"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string message = open(c.text);
    EXPECT_EQ(message.rfind("Could not open " + path() + ": The project file is damaged: ", 0), 0u) << message;
    EXPECT_LT(message.size(), path().size() + 300) << message.substr(0, 400);
    EXPECT_NE(message.find(c.quoted), std::string::npos) << message.substr(0, 400);
    EXPECT_EQ(app.doc->length(), 0u);
    EXPECT_FALSE(app.project_path);
  }
}

TEST_F(HostileProject, ATakeFileOfHalfAMebibyteIsQuotedInPart) {
  const std::string name(500'000, 'f');
  const std::string message = open(project_text(take_entry(1, "\"Audio Files/" + name + "\"")));
  EXPECT_EQ(message.rfind("Take 1 is missing its audio file (" + dir.file("Audio Files/" + std::string(187, 'f')) +
                              "\u2026): ",
                          0),
            0u)
      << message.substr(0, 400);
  EXPECT_LT(message.size(), dir.path().size() + 300);
  EXPECT_TRUE(app.project_path);  // the rest of the project opened
}

TEST_F(HostileProject, AMillionMarkersAreRefusedBeforeTheyAreHeld) {
  // Each marker in its shortest form: eight values.
  std::string markers = "[";
  for (int i = 0; i < 1'000'000; ++i) markers += i ? R"(,[0,null,"","","Basic",null])" : R"([0,null,"","","Basic",null])";
  markers += "]";
  const std::string message = open(project_text(take_entry(1, "null", markers)));
  EXPECT_EQ(message.rfind(refused("too many values (more than 3000000) at line "), 0), 0u) << message;
  EXPECT_FALSE(app.project_path);
}

TEST_F(HostileProject, AHundredThousandMarkersInOurOwnFormOpen) {
  // A take with as many beat markers as a long track has, each in the
  // writer's own form: within what a file may hold.
  std::string markers = "[";
  for (int i = 0; i < 100'000; ++i)
    markers += (i ? ",\n" : "") + std::string(R"({"pos": )") + std::to_string(i * 441) +
               R"(, "end": null, "name": "", "info": "", "purpose": "Beat", "trigger_note": null, "bpm": null, )"
               R"("beats_per_bar": null, "ramp": false})";
  markers += "]";
  EXPECT_EQ(open(project_text(take_entry(1, "null", markers))), "(no dialog)");
  ASSERT_EQ(app.doc->markers.size(), 100'000u);
  EXPECT_EQ(app.doc->markers.back().pos, 99'999u * 441);
}

TEST_F(HostileProject, NamesAndTextsAreCountedAgainstOneTotal) {
  // Markers with names of the largest size one string may have, each on a
  // line of its own, at the end of the file; the last name, the file's last
  // string, takes all strings exactly to the total, or one byte past it.
  constexpr size_t kNames = kJsonMaxTextBytes / kJsonMaxStringBytes;
  auto text_with_last_name = [](size_t last) {
    std::string markers = "[";
    for (size_t i = 0; i < kNames; ++i)
      markers += std::string(i ? ",\n" : "\n") + R"({"pos": 0, "info": "", "purpose": "Basic", "name": ")" +
                 std::string(i + 1 < kNames ? kJsonMaxStringBytes : last, 'n') + R"("})";
    return kHead + R"("shared_markers": null, "settings": )" + json_pretty_text(settings_json(Settings{})) +
           R"(, "takes": [)" + take_entry(1, "null", markers + "]") + "]}";
  };
  // The bytes of all strings of a text without escapes: those between quotes.
  auto string_bytes = [](const std::string& text) {
    size_t bytes = 0;
    bool inside = false;
    for (char c : text) {
      if (c == '"')
        inside = !inside;
      else if (inside)
        ++bytes;
    }
    return bytes;
  };
  const std::string first = text_with_last_name(0);
  const size_t up_to_the_total = kJsonMaxTextBytes - string_bytes(first);
  ASSERT_LE(up_to_the_total, kJsonMaxStringBytes);
  // The line of the last marker: the project head, then one line each.
  const auto last_marker = first.begin() + static_cast<std::ptrdiff_t>(first.rfind("{\"pos\""));
  const size_t last_line = static_cast<size_t>(std::count(first.begin(), last_marker, '\n')) + 1;
  const struct {
    const char* what;
    size_t last;
    std::string refusal;  // empty: the project opens
  } cases[] = {
      {"all strings exactly at the total", up_to_the_total, ""},
      {"one byte past the total", up_to_the_total + 1,
       "names and texts longer than 67108864 bytes in all at line " + std::to_string(last_line) + " column 52"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string text = text_with_last_name(c.last);
    ASSERT_EQ(string_bytes(text), kJsonMaxTextBytes + (c.last - up_to_the_total));
    app.project_path.reset();
    const std::string message = open(text);
    if (c.refusal.empty()) {
      EXPECT_EQ(message, "(no dialog)");
      ASSERT_EQ(app.doc->markers.size(), kNames);
      EXPECT_EQ(app.doc->markers.back().name.size(), c.last);
    } else {
      // Refused at the name that crosses the total, before any is held.
      EXPECT_EQ(message, refused(c.refusal));
      EXPECT_FALSE(app.project_path);
    }
  }
}

TEST_F(HostileProject, ThousandsOfTakesNamingOneFileAreRefusedAtTheSecond) {
  fs::create_directory(dir.file("Audio Files"));
  ASSERT_FALSE(write_wav(dir.file("Audio Files/Take 1.wav"), 44100, make_test_doc(44100, 44100, "x")->channels, 16,
                         false));
  std::string takes;
  for (uint32_t no = 1; no <= 5000; ++no) takes += (no > 1 ? "," : "") + take_entry(no, "\"Audio Files/Take 1.wav\"");
  EXPECT_EQ(open(project_text(takes)),
            refused("takes 1 and 2 name the same audio file (" + dir.file("Audio Files/Take 1.wav") + ")"));
}

}  // namespace
}  // namespace korvane
