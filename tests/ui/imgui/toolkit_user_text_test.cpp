// User text shown by the toolkit's own widgets (labels, list rows, a
// list's closed preview, wrapped and coloured lines) reaches the
// toolkit with stand-ins for the characters it holds in 16 bits only, so
// that each is drawn as its own glyph instead of the replacement box.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <string>

#include "platform/keys.h"
#include "platform/toolkit_text.h"
#include "support/imgui_harness.h"
#include "ui/imgui/dialog_widgets.h"
#include "ui/imgui/toolkit_chrome.h"

namespace korvane {
namespace {

using testing::ImGuiHarness;

const std::string kName = "\U0001F3B5A\U0001F600B";  // 🎵A😀B

// The text the toolkit drew in a frame of `show`, as its log took it.
std::string drawn_text(const std::function<void()>& show) {
  ImGuiHarness gui;
  std::string drawn;
  gui.widgets = [&] {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({600, 300});
    ImGui::Begin("texts");
    ImGui::LogToBuffer();
    show();
    ImGuiContext& g = *ImGui::GetCurrentContext();
    drawn.assign(g.LogBuffer.begin(), static_cast<size_t>(g.LogBuffer.size()));
    ImGui::LogFinish();
    ImGui::End();
  };
  gui.frame();
  return drawn;
}

struct Shown {
  const char* what;
  std::function<void(const std::string&)> show;
};

TEST(ToolkitUserText, EveryWidgetShowingANameGivesTheToolkitStandInsForCharactersAboveU16) {
  DialogFrame frame;
  const Shown cases[] = {
      {"wrapped text", [](const std::string& s) { wrapped_text(s); }},
      {"error text", [](const std::string& s) { error_text(s.c_str()); }},
      {"warning text", [](const std::string& s) { warning_text(s.c_str()); }},
      {"code text", [](const std::string& s) { code_text(s.c_str()); }},
      {"list row", [](const std::string& s) { ImGui::Selectable(ToolkitLabel(s).c_str()); }},
      {"closed list", [&](const std::string& s) {
         if (begin_dialog_combo("##list", s.c_str(), 200, frame)) ImGui::EndCombo();
       }},
      {"label in a grid", [](const std::string& s) {
         if (ImGui::BeginTable("grid", 2)) {
           grid_label(s.c_str());
           ImGui::EndTable();
         }
       }},
  };
  for (const Shown& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string drawn = drawn_text([&] { c.show("Take " + kName); });
    // No four-byte character reached the toolkit: it would have become U+FFFD.
    for (const char ch : drawn) ASSERT_LT(static_cast<unsigned char>(ch), 0xF0) << drawn;
    // Each stand-in names the character it stands for, where glyphs are looked up.
    EXPECT_NE(from_toolkit_text(drawn).find("Take " + kName), std::string::npos) << drawn;
  }
}

// A text field on `text` in a window of its own, taking the keys from its
// first frame (its text selected, as a dialog's first field).
struct FieldGui {
  explicit FieldGui(std::string start) : text(std::move(start)) {
    gui.widgets = [this] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({600, 200});
      ImGui::Begin("field");
      if (open) {
        if (first) ImGui::SetKeyboardFocusHere();
        first = false;
        text_field("##name", &text);
      }
      ImGui::End();
    };
    gui.frame();
    gui.frame();
  }
  // The field closes; the frames after it let its stand-ins go.
  void close() {
    open = false;
    for (int i = 0; i < 3; ++i) gui.frame();
  }
  void end() { gui.key(keys::kEnd, 77); }

  ImGuiHarness gui;
  std::string text;
  bool open = true, first = true;
};

// What an input method or an emoji picker delivers, one text event at a
// time or several in one frame, goes into the field whole, characters of
// the Private Use Area too; the field lets its stand-ins go when it closes.
TEST(ToolkitUserText, TypedCharactersAboveU16GoIntoAFieldWhole) {
  struct Case {
    const char* what;
    std::string start;
    std::vector<std::vector<std::string>> frames;  // the text events of each frame
    std::string want;
  };
  const Case cases[] = {
      {"one event", "", {{"\U0001F600q\U0001D538r"}}, "\U0001F600q\U0001D538r"},
      {"a frame each", "", {{"\U0001F600"}, {"q"}, {"\U0001D538"}, {"r"}}, "\U0001F600q\U0001D538r"},
      {"one frame", "", {{"\U0001F600", "q", "\U0001D538", "r"}}, "\U0001F600q\U0001D538r"},
      {"private use", "", {{"\uE000x\uF8FF"}}, "\uE000x\uF8FF"},
      {"after a name", kName, {{"\U0001F600q"}}, kName + "\U0001F600q"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FieldGui field(c.start);
    if (!c.start.empty()) field.end();
    for (const auto& events : c.frames) {
      for (const std::string& e : events) field.gui.shell.frame_events.push(TextEvent{e});
      field.gui.frame();
    }
    EXPECT_EQ(field.text, c.want);
    field.close();
    EXPECT_FALSE(stand_ins().holding());
  }
}

// A text with more different characters than there are stand-ins is shown
// in its field but not edited: typing says why and keeps every character.
TEST(ToolkitUserText, AFieldThatCannotHoldItsTextRefusesTheEditWithAWord) {
  std::string name;
  for (char32_t c = 0x20000; c <= 0x20000 + (StandIns::kLast - StandIns::kFirst + 1); ++c) {
    char utf8[5] = {};
    ImTextCharToUtf8(utf8, static_cast<unsigned int>(c));
    name += utf8;
  }
  take_toolkit_text_notice();
  FieldGui field(name);
  field.end();
  field.gui.type("x");
  field.gui.type("\U0001F600");
  EXPECT_EQ(field.text, name);
  const auto notice = take_toolkit_text_notice();
  ASSERT_TRUE(notice);
  EXPECT_NE(notice->find("too many different characters"), std::string::npos) << *notice;
  field.close();
  EXPECT_FALSE(stand_ins().holding());
}

// Ctrl+V and Enter pressed so quickly that they reach one frame: the paste
// lands, then Enter closes the field (the toolkit acts on one key a frame,
// and took Enter alone).
TEST(ToolkitUserText, APasteAndEnterInOneFrameBothTakeEffect) {
  constexpr uint32_t kCtrl = 224, kV = 25, kEnter = 40;
  const Modifiers ctrl{.ctrl = true};
  FieldGui field("old");
  ImGui::SetClipboardText("pasted");
  auto& events = field.gui.shell.frame_events;
  events.push(KeyEvent{keys::from_position(kCtrl), kCtrl, ctrl, true, false});
  events.push(KeyEvent{'v', kV, ctrl, true, false});
  events.push(KeyEvent{'v', kV, ctrl, false, false});
  events.push(KeyEvent{keys::from_position(kCtrl), kCtrl, {}, false, false});
  events.push(KeyEvent{keys::kReturn, kEnter, {}, true, false});
  events.push(KeyEvent{keys::kReturn, kEnter, {}, false, false});
  for (int i = 0; i < 5; ++i) field.gui.frame();
  EXPECT_EQ(field.text, "pasted");
  EXPECT_EQ(ImGui::GetActiveID(), 0u) << "Enter did not close the field";
  field.close();
}

}  // namespace
}  // namespace korvane
