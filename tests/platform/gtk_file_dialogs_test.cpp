#include "platform/gtk_file_dialogs.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "doc/program_module.h"
#include "support/test_locale.h"

namespace korvane {
namespace {

// The module behind the dialogs is in place and makes its own (GTK itself
// starts only with a dialog, which a test cannot answer).
TEST(GtkFileDialogs, ModuleIsInPlaceAndMakesTheDialogs) {
  EXPECT_TRUE(make_gtk_file_dialogs());
  ModuleSymbol entry = module_symbol(kFileDialogsModule, kFileDialogsEntry);
  ASSERT_NE(entry.address, nullptr) << entry.error;
  std::unique_ptr<FileDialogs> dialogs(reinterpret_cast<FileDialogsEntry>(entry.address)());
  EXPECT_TRUE(dialogs);
  EXPECT_NE(module_symbol(kFileDialogsModule, kFileDialogsReadyEntry).address, nullptr);
}

TEST(ChooserProtocol, RequestsAndAnswersPassWhole) {
  ChooserRequest r;
  r.kind = ChooserRequest::Kind::Save;
  r.title = "Export region";
  r.filters = {{"Microsoft wave file (*.wav)", {"wav"}}, {"Audio", {"mp3", "ogg", "flac"}}, {"None", {}}};
  r.proposed_name = "Kick\ndrum \u00e9.wav";
  r.start_folder = "/music/a b";
  r.dark = true;
  const auto back = decode_chooser_request(encode_chooser_request(r));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->kind, r.kind);
  EXPECT_EQ(back->title, r.title);
  ASSERT_EQ(back->filters.size(), 3u);
  EXPECT_EQ(back->filters[1].extensions, r.filters[1].extensions);
  EXPECT_TRUE(back->filters[2].extensions.empty());
  EXPECT_EQ(back->proposed_name, r.proposed_name);
  EXPECT_EQ(back->start_folder, r.start_folder);
  EXPECT_TRUE(back->dark);

  std::string cut = encode_chooser_request(r);
  cut.pop_back();
  EXPECT_FALSE(decode_chooser_request(cut));
  EXPECT_FALSE(decode_chooser_request(encode_chooser_request(r) + "x"));
  EXPECT_FALSE(decode_chooser_request(""));

  for (const ChooserAnswer& a : {ChooserAnswer{ChooserAnswer::Kind::Chosen, "/a/b\nc.wav"},
                                 ChooserAnswer{ChooserAnswer::Kind::Cancelled, ""},
                                 ChooserAnswer{ChooserAnswer::Kind::Failed, "no display"}}) {
    const auto got = decode_chooser_answer(encode_chooser_answer(a));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->kind, a.kind);
    EXPECT_EQ(got->text, a.text);
  }
  EXPECT_FALSE(decode_chooser_answer(""));
  EXPECT_FALSE(decode_chooser_answer(std::string("chosen\0", 7) + std::string("\0", 1)));
}

// The window's side against stand-in chooser processes: an answer comes
// back as the dialog's, and a process that cannot start, fails or dies
// leaves the window a reason instead of a silent cancel.
TEST(ChooserProcess, AnswersOrSaysWhyNot) {
  char folder[] = "/tmp/korvane-chooser-XXXXXX";
  ASSERT_TRUE(::mkdtemp(folder));
  const std::string request_file = std::string(folder) + "/request";
  auto shell = [](const std::string& script) {
    return make_chooser_process_dialogs({"/bin/sh", "-c", script, "chooser"});
  };
  {
    auto dialogs = shell("cat > '" + request_file + "'; printf 'chosen\\000/music/take one.wav\\000'");
    SaveDialogRequest q;
    q.title = "Save";
    q.proposed_name = "take.wav";
    EXPECT_EQ(dialogs->save_file(q), std::filesystem::path("/music/take one.wav"));
    EXPECT_FALSE(dialogs->take_failure());
    std::ifstream in(request_file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const auto sent = decode_chooser_request(bytes.str());
    ASSERT_TRUE(sent) << "the request reached the process whole";
    EXPECT_EQ(sent->kind, ChooserRequest::Kind::Save);
    EXPECT_EQ(sent->proposed_name, "take.wav");
  }
  {
    auto dialogs = shell("cat > /dev/null; printf 'cancelled\\000'");
    EXPECT_FALSE(dialogs->open_file({}));
    EXPECT_FALSE(dialogs->take_failure()) << "a cancel is no failure";
  }
  struct Case {
    const char* script;
    const char* reason;
  };
  const Case cases[] = {
      {"printf 'failed\\000The module x belongs to Korvane 9\\000'", "The module x belongs to Korvane 9"},
      {"exit 3", "the file chooser stopped without an answer: it ended with code 3"},
      {"kill -ABRT $$", "the file chooser stopped without an answer: it was ended (Aborted)"},
      {"printf 'nonsense'", "the file chooser stopped without an answer: it ended with code 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    auto dialogs = shell(c.script);
    EXPECT_FALSE(dialogs->pick_folder({}));
    EXPECT_EQ(dialogs->take_failure(), std::optional<std::string>(c.reason));
    EXPECT_FALSE(dialogs->take_failure()) << "asking clears it";
  }
  {
    // A request far larger than the socket holds: the chooser answers and
    // ends without reading it, so sending it fails; the answer still counts.
    auto dialogs = shell("printf 'chosen\\000/music/early.wav\\000'");
    SaveDialogRequest q;
    q.title = std::string(8u << 20, 't');
    EXPECT_EQ(dialogs->save_file(q), std::filesystem::path("/music/early.wav"));
    EXPECT_FALSE(dialogs->take_failure());
  }
  auto missing = make_chooser_process_dialogs({std::string(folder) + "/no-such-program"});
  EXPECT_FALSE(missing->open_file({}));
  EXPECT_EQ(missing->take_failure(),
            std::optional<std::string>("the file chooser could not start: No such file or directory"));
  std::filesystem::remove_all(folder);
}

// GTK's start takes the whole locale from a German desktop, even where it
// finds no display; numbers stay in "C" after it, so that the toolkit's
// fields show and take "123.5" and the C library writes a point.
TEST(GtkFileDialogs, StartingGtkKeepsNumbersInTheCLocale) {
  ASSERT_TRUE(test::make_test_locales()) << "localedef (scripts/deps/build.txt: locales) is missing";
  // No display: no chooser that a test cannot answer.
  std::vector<std::pair<const char*, std::string>> kept;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* value = std::getenv(name)) kept.emplace_back(name, value);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  // GTK started in this process, as the chooser's own process starts it.
  ModuleSymbol entry = module_symbol(kFileDialogsModule, kFileDialogsEntry);
  ASSERT_NE(entry.address, nullptr) << entry.error;
  std::unique_ptr<FileDialogs> in_process(reinterpret_cast<FileDialogsEntry>(entry.address)());
  ASSERT_TRUE(in_process);
  EXPECT_FALSE(in_process->open_file({}));
  unsetenv("LC_ALL");
  for (const auto& [name, value] : kept) setenv(name, value.c_str(), 1);
  EXPECT_STREQ(std::setlocale(LC_MESSAGES, nullptr), "de_DE.UTF-8") << "GTK did not start";
  EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");

  char text[64];
  std::snprintf(text, sizeof text, "%.3f", 123.5);
  EXPECT_STREQ(text, "123.500");
  float typed = 0;
  ASSERT_TRUE(ImGui::DataTypeApplyOpFromText("123.5", "0", ImGuiDataType_Float, &typed, "%.3f"));
  EXPECT_EQ(typed, 123.5f);
  float bpm = 97.25f;
  ImGui::DataTypeFormatString(text, sizeof text, ImGuiDataType_Float, &bpm, "%.3f");
  EXPECT_STREQ(text, "97.250");
  std::setlocale(LC_ALL, "C");
}

}  // namespace
}  // namespace korvane
