// The About and Preferences windows and the Record options panel on real
// ImGui frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "app/dialogs/audio_settings.h"
#include "dialog_gui.h"
#include "engine/audio_devices.h"
#include "platform/test_audio_host.h"
#include "ui/imgui/audio_settings_panel.h"
#include "ui/settings_look.h"
#include "ui/shared_widgets.h"
#include "ui/theme_palette.h"

namespace korvane {
namespace {

// Counts the device queries the window makes.
class CountingHost final : public TestAudioHost {
 public:
  using TestAudioHost::TestAudioHost;
  AudioResult<std::vector<AudioDevicePtr>> devices() override {
    ++queries;
    return TestAudioHost::devices();
  }
  AudioDevicePtr default_device(StreamDirection dir) override {
    ++queries;
    return TestAudioHost::default_device(dir);
  }
  int queries = 0;
};

struct SettingsGui : DialogGui {
  std::shared_ptr<CountingHost> sys = std::make_shared<CountingHost>("PulseAudio");

  SettingsGui() {
    install_audio_hosts([h = sys] { return h; }, [] { return AudioHostPtr(); });
    sys->add_device({.name = "Speakers", .output = test_config(2, 48000, SampleFormat::F32)});
    open_output_stream(app.engine);
    app.draw_record_options = [this](AppState& a, Shell& s) {
      record_options_window(a, s, [this](ImDrawList*) -> Painter& { return gui.painter; });
    };
  }
  ~SettingsGui() override {
    app.draw_record_options = nullptr;
    app.engine.output_stream.reset();
    install_audio_hosts([] { return AudioHostPtr(); }, [] { return AudioHostPtr(); });
  }
  void open_record_options() {
    app.record_options_rect = Rect{500, 8, 44, 28};
    app.record_options_open = true;
    gui.frame();
  }
  // A few frames for the window to settle its size and place.
  void open_preferences() {
    app.dialog = Dialog{Dialog::Preferences{}};
    for (int i = 0; i < 4; ++i) gui.frame();
  }
};

TEST_F(SettingsGui, AboutNamesTheOutputAndClosesWithEnter) {
  app.dialog = Dialog{Dialog::About{}};
  gui.frame();
  ASSERT_TRUE(open_as<Dialog::About>());
  EXPECT_TRUE(dialog_item_centre("about_output"));
  enter();
  EXPECT_FALSE(app.dialog);
  app.dialog = Dialog{Dialog::About{}};
  gui.frame();
  gui.click(control("Close"));
  EXPECT_FALSE(app.dialog);
}

TEST_F(SettingsGui, PreferencesEscapeWithTheBeatsListOpenClosesTheWindow) {
  open_preferences();
  gui.click(control("##beats_per_bar"));
  gui.frame();
  ASSERT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
  escape();
  EXPECT_FALSE(app.dialog);
  gui.frame();
  EXPECT_FALSE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
}

TEST_F(SettingsGui, OpenSettingsAskTheHostsOnlyWhenTheyOpen) {
  app.commands.push_back(Command{CommandKind::Preferences});
  gui.frame();
  ASSERT_TRUE(open_as<Dialog::Preferences>());
  gui.frame();
  const int asked = sys->queries;
  EXPECT_GT(asked, 0);
  for (int i = 0; i < 5; ++i) gui.frame();
  app.record_options_rect = Rect{500, 8, 44, 28};
  app.record_options_open = true;
  for (int i = 0; i < 5; ++i) gui.frame();
  EXPECT_EQ(sys->queries, asked);
}

TEST_F(SettingsGui, PreferencesPaintsItsSwitchesAndRows) {
  app.postroll_same = true;
  open_preferences();
  EXPECT_TRUE(painted("Tape start and stop"));
  EXPECT_TRUE(painted("Record as mono"));
  EXPECT_TRUE(painted("Post-roll is the same as the pre-roll"));
  EXPECT_FALSE(dialog_item_centre("postroll")) << "hidden while the post-roll follows the pre-roll";
  gui.click(at("Tape start and stop"));
  EXPECT_FALSE(app.tape_effect);
}

// Stored amounts the preferences reader accepts stay as they are while the
// window shows them rounded.
TEST_F(SettingsGui, PreferencesKeepStoredRollAmounts) {
  app.postroll_same = false;
  app.preroll_value = 1.5;
  app.preroll_unit = RollUnit::Bars;
  app.postroll_value = 0.125;
  app.postroll_unit = RollUnit::Beats;
  open_preferences();
  EXPECT_EQ(app.preroll_value, 1.5);
  EXPECT_EQ(app.postroll_value, 0.125);
  app.postroll_value = 0.125;
  app.postroll_unit = RollUnit::Seconds;
  gui.frame();
  EXPECT_EQ(app.postroll_value, 0.125);
}

TEST_F(SettingsGui, CheckForUpdatesNowOpensTheUpdateWindowInTheSameFrame) {
  app.update_popup_pending = true;
  open_preferences();
  gui.click(control("Check for updates now"));
  EXPECT_TRUE(open_as<Dialog::SoftwareUpdate>());
  EXPECT_FALSE(app.update_popup_pending);
}

// The contrast of two opaque colours as the web's accessibility rules
// measure it, from 1 (the same) to 21 (black on white).
double contrast(Rgba a, Rgba b) {
  const auto luminance = [](Rgba c) {
    const auto lin = [](uint8_t v) {
      const double x = v / 255.0;
      return x <= 0.03928 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
  };
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The captions of the audio settings, in Preferences and in Record
// options, stand out from the window behind them as body text does (at
// least 4.5:1), are no smaller than the text around them and are all of one
// size (Preferences once drew "Output" as a label twice the height of the
// "Input" caption).
TEST_F(SettingsGui, CaptionsAreReadableInBothThemes) {
  const std::set<std::string> captions = {"Audio system", "Input", "Output", "Start recording", "Recording duration"};
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    app.dark = dark;
    // Record options also has an "Input" segment, not a caption: the sizes
    // are compared in Preferences.
    const auto check = [&](Rgba background, const std::set<std::string>& least, bool one_size) {
      std::set<std::string> seen;
      std::set<float> sizes;
      for (const testing::Shape& shape : gui.painter.shapes) {
        if (shape.kind != testing::Shape::Kind::Text || !captions.count(shape.text)) continue;
        seen.insert(shape.text);
        sizes.insert(shape.width);
        EXPECT_GE(contrast(shape.colour, background), 4.5) << shape.text;
        EXPECT_GE(shape.width, 12.0f) << shape.text;
      }
      EXPECT_TRUE(std::includes(seen.begin(), seen.end(), least.begin(), least.end()));
      if (one_size) {
        EXPECT_EQ(sizes.size(), 1u) << "captions of more than one size";
      }
    };
    open_record_options();
    gui.frame();
    check(record_options_fill(dark), {"Input", "Output", "Start recording", "Recording duration"}, false);
    app.record_options_open = false;
    open_preferences();
    check(theme_palette(dark).control, {"Input", "Output"}, true);
    app.dialog.reset();
    gui.frame();
  }
}

TEST_F(SettingsGui, RecordOptionsDurationAndTrigger) {
  open_record_options();
  gui.frame();
  ASSERT_TRUE(painted("Megabytes"));
  EXPECT_TRUE(painted("Append new recordings"));
  EXPECT_FALSE(painted("Make appended recording a region"));
  gui.click(at("Megabytes"));
  EXPECT_EQ(app.rec_duration, (RecDurationLimit{RecDurationLimit::Kind::Megabytes, 100.0f}));

  // In Now mode the trigger level takes no clicks.
  const float before = app.rec_threshold;
  gui.frame();
  const Vec2 slider = control("trigger_level");
  gui.click({slider.x + 60, slider.y});
  EXPECT_EQ(app.rec_threshold, before);
  gui.click(at("On input"));
  EXPECT_EQ(app.rec_mode, RecStartMode::OnInput);
  gui.frame();
  gui.click({control("trigger_level").x + 60, control("trigger_level").y});
  EXPECT_NE(app.rec_threshold, before);
  EXPECT_TRUE(app.record_options_open);
}

// "Append new recordings" slides the region switch open over several
// frames, the rows under it following, and closed again, asking for frames
// while it moves; the switch keeps its value while hidden.
TEST_F(SettingsGui, RegionSwitchOpensAndClosesWithAnAnimation) {
  open_record_options();
  gui.frame();
  ASSERT_TRUE(painted("Output"));
  const float closed = painted("Output")->points[0].y;
  const auto watch = [&](const char* name) {
    SCOPED_TRACE(name);
    std::vector<float> tops;
    bool repaint_asked = false;
    for (int i = 0; i < 20; ++i) {
      gui.shell.log.clear();
      gui.frame();
      tops.push_back(painted("Output")->points[0].y);
      repaint_asked |= std::find(gui.shell.log.begin(), gui.shell.log.end(), "repaint") != gui.shell.log.end();
    }
    EXPECT_TRUE(repaint_asked);
    EXPECT_GE(std::set<float>(tops.begin(), tops.end()).size(), 4u) << "moves over several frames";
    return tops;
  };
  gui.click(at("Append new recordings"));
  ASSERT_TRUE(app.rec_append);
  const std::vector<float> opening = watch("opening");
  EXPECT_TRUE(std::is_sorted(opening.begin(), opening.end()));
  // The row and the 6-point gap under it, to the pixel the layout rounds to.
  EXPECT_NEAR(opening.back() - closed, kSwitchRowHeight + 6.0f, 1.0f / kGuiZoom);
  const testing::Shape* label = painted("Make appended recording a region");
  ASSERT_TRUE(label);
  EXPECT_GE(label->clip.bottom - label->clip.top, kSwitchRowHeight) << "whole once open";
  gui.shell.log.clear();
  gui.frame();
  EXPECT_TRUE(std::find(gui.shell.log.begin(), gui.shell.log.end(), "repaint") == gui.shell.log.end())
      << "no frames asked for at rest";

  app.append_as_region = true;
  gui.click(at("Append new recordings"));
  ASSERT_FALSE(app.rec_append);
  EXPECT_TRUE(painted("Make appended recording a region")) << "still closing";
  const std::vector<float> closing = watch("closing");
  EXPECT_TRUE(std::is_sorted(closing.rbegin(), closing.rend()));
  EXPECT_EQ(closing.back(), closed);
  EXPECT_FALSE(painted("Make appended recording a region"));
  EXPECT_TRUE(app.append_as_region);
}

TEST_F(SettingsGui, RecordOptionsClosesOnEscapeOrAPressOutside) {
  open_record_options();
  escape();
  EXPECT_FALSE(app.record_options_open);
  open_record_options();
  gui.click({20, 500});
  EXPECT_FALSE(app.record_options_open);
}

TEST_F(SettingsGui, LinkedPlaybackTakesTheLastWindowWhenListed) {
  app.link_peers.resize(2);
  app.link_peers[0].pid = 40;
  app.link_peers[1].pid = 41;
  app.last_linked_pid = 41;
  open_record_options();
  gui.frame();
  gui.click(at("Linked playback"));
  EXPECT_TRUE(app.linked_playback);
  EXPECT_EQ(app.linked_peer_pid, 41u);
  gui.click(at("Linked playback"));
  EXPECT_FALSE(app.linked_playback);
  EXPECT_EQ(app.linked_peer_pid, 0u);
  app.last_linked_pid = 99;  // closed meanwhile: the first listed window
  gui.click(at("Linked playback"));
  EXPECT_EQ(app.linked_peer_pid, 40u);
}

}  // namespace
}  // namespace korvane
