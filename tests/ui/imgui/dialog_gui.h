#pragma once
// A window on real ImGui frames whose dialogs paint into the harness's
// recording painter, with scripted file dialogs and helpers to find what
// was painted and the controls a dialog window drew.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/audio_system.h"
#include "platform/keys.h"
#include "project/fake_file_dialogs.h"
#include "support/imgui_harness.h"
#include "ui/imgui/dialog_widgets.h"
#include "ui/imgui/dialog_windows.h"

namespace korvane {

inline constexpr uint32_t kHidReturn = 40, kHidEscape = 41;

struct DialogGui : ::testing::Test {
  DialogGui() : gui(app) {
    install_audio_hosts([] { return AudioHostPtr(); }, [] { return AudioHostPtr(); });
    app.draw_dialog = [this](AppState& a, Shell& s, Dialog& d, DialogFrame& f) {
      draw_dialog(a, s, d, f, [this](ImDrawList*) -> Painter& { return gui.painter; }, gui.painter.measurer());
      pushed.insert(pushed.end(), a.commands.begin(), a.commands.end());
    };
    app.file_dialogs = std::make_unique<test::FakeFileDialogs>();
  }
  ~DialogGui() override { app.draw_dialog = nullptr; }

  test::FakeFileDialogs& dialogs() { return static_cast<test::FakeFileDialogs&>(*app.file_dialogs); }

  // A document of `channels` channels of `len` samples of `value`.
  void load(size_t channels, size_t len, float value = 0.0f) {
    auto doc = std::make_shared<SampleDoc>(new_sample_doc());
    doc->channels.assign(channels, std::vector<float>(len, value));
    stamp_audio_change(*doc);
    app.doc = doc;
    publish_document_to_engine(app.shared(), doc);
  }

  const testing::Shape* painted(const std::string& text) const {
    for (const testing::Shape& s : gui.painter.shapes)
      if (s.kind == testing::Shape::Kind::Text && s.text == text) return &s;
    return nullptr;
  }
  size_t painted_count(const std::string& text) const {
    size_t n = 0;
    for (const testing::Shape& s : gui.painter.shapes) n += s.kind == testing::Shape::Kind::Text && s.text == text;
    return n;
  }
  // The middle of the painted label's first letters, in window coordinates.
  Vec2 at(const std::string& label) const {
    const testing::Shape* s = painted(label);
    EXPECT_TRUE(s) << label;
    return s ? gui.window_point({s->points[0].x + 4, s->points[0].y + 5}) : Vec2{};
  }
  // The centre of a control a dialog window noted in the last frame.
  Vec2 control(const std::string& name) const {
    auto c = dialog_item_centre(name);
    EXPECT_TRUE(c) << name;
    return c ? Vec2{c->x, c->y} : Vec2{};
  }
  void press_keys(std::initializer_list<std::pair<int32_t, uint32_t>> keys) {
    for (auto [logical, physical] : keys) gui.shell.frame_events.push(KeyEvent{logical, physical, {}, true, false});
  }
  void keys_in_one_frame(std::initializer_list<std::pair<int32_t, uint32_t>> keys) {
    press_keys(keys);
    gui.frame();
    for (auto [logical, physical] : keys) gui.shell.frame_events.push(KeyEvent{logical, physical, {}, false, false});
    gui.frame();
  }
  // Opens `d` and lets its window fit its contents: a window that sizes
  // itself lays out its first frame unseen, so its controls move once.
  void open(Dialog d) {
    app.dialog = std::move(d);
    gui.frame();
    gui.frame();
  }
  void enter() { gui.key(keys::kReturn, kHidReturn); }
  void escape() { gui.key(keys::kEscape, kHidEscape); }
  template <class V>
  V* open_as() {
    return app.dialog ? std::get_if<V>(&app.dialog->kind) : nullptr;
  }

  AppState app;
  testing::AppGuiHarness gui;
  CommandQueue pushed;
};

}  // namespace korvane
