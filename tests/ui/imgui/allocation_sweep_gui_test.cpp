// Memory running out at any single allocation of a frame that draws (a
// dialog's answer, the spectrum, a marker drag), tried at every allocation in
// turn: the window lives, its next frame draws, and either the action got
// done or the window is as it was and says what failed.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "app/app_state.h"
#include "engine/audio_system.h"
#include "platform/keys.h"
#include "support/allocation_sweep.h"
#include "support/imgui_harness.h"
#include "support/replaced_new.h"
#include "ui/imgui/dialog_windows.h"
#include "window/window_layers.h"

namespace korvane {
namespace {

constexpr uint32_t kHidReturn = 40, kHidS = 22;
constexpr Modifiers kAlt{.alt = true};
// The canvas fills the 1094 × 400 window at zoom 1: lanes from x 58 to 1058.
constexpr float kLeft = 58.0f, kRight = 1058.0f, kMid = 200.0f;
constexpr uint64_t kLength = 24'000;

Marker region(uint64_t pos, uint64_t end, std::string name) {
  Marker m;
  m.pos = pos;
  m.end = end;
  m.name = std::move(name);
  return m;
}

// A window with a short stereo document, two regions and a marker, a
// history, unsaved changes, drawn through the window's own layers.
struct GuiWindow {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  AppState app{clock};
  testing::AppGuiHarness gui{app, {1094, 400}};

  GuiWindow() {
    install_audio_hosts([] { return AudioHostPtr(); }, [] { return AudioHostPtr(); });
    gui.shell.zoom_factor = 1.0f;
    gui.canvas_only = true;
    gui.layers = std::make_unique<WindowCanvasLayers>();
    app.draw_dialog = [this](AppState& a, Shell& s, Dialog& d, DialogFrame& f) {
      draw_dialog(a, s, d, f, [this](ImDrawList*) -> Painter& { return gui.painter; }, gui.painter.measurer());
    };
    auto doc = std::make_shared<SampleDoc>(new_sample_doc());
    doc->rate = 8000;
    doc->channels.assign(2, std::vector<float>(kLength, 0.25f));
    doc->markers = {region(2000, 6000, "a"), region(8000, 12000, "b")};
    doc->markers.emplace_back().pos = 16'000;
    stamp_audio_change(*doc);
    app.doc = doc;
    publish_document_to_engine(app.shared(), doc);
    app.view_start = 0;
    app.view_len = static_cast<double>(kLength);
    app.show_regions = app.had_markers = true;
    app.commands.push_back(Command{CommandKind::Reverse});
    gui.frame();
    app.selection = SampleRange{100, 300};
  }
  ~GuiWindow() { app.draw_dialog = nullptr; }

  Vec2 at(double s) const { return {kLeft + static_cast<float>(s / kLength * (kRight - kLeft)), kMid}; }
  void open(Dialog d) {
    app.dialog = std::move(d);
    gui.frame();
    gui.frame();
  }
  // One frame in which `logical` is pressed.
  // The events come from the shell, before the frame.
  void press_key(int32_t logical, uint32_t physical) {
    {
      test::UncountedAllocations shell;
      gui.shell.frame_events.push(KeyEvent{logical, physical, {}, true, false});
    }
    gui.frame();
  }
  void pointer(PointerEvent::Kind kind, Vec2 p) {
    {
      test::UncountedAllocations shell;
      gui.shell.frame_events.push(PointerEvent{PointerEvent::Kind::Move, p, 0, {}, kAlt, 1});
      if (kind != PointerEvent::Kind::Move) gui.shell.frame_events.push(PointerEvent{kind, p, 1, {}, kAlt, 1});
    }
    gui.frame();
  }
};

test::SweptAction<GuiWindow> action(std::function<void(GuiWindow&)> prepare, std::function<void(GuiWindow&)> act,
                                    std::function<bool(GuiWindow&)> done) {
  return {[prepare] {
            auto w = std::make_unique<GuiWindow>();
            if (prepare) prepare(*w);
            return w;
          },
          std::move(act), std::move(done), [](GuiWindow& w) -> AppState& { return w.app; },
          // The next frame draws whole: a failed step left no window open.
          [](GuiWindow& w) {
            w.app.dialog.reset();
            w.gui.frame();
          }};
}

TEST(AllocationSweep, InsertSilenceFromItsDialog) {
  test::sweep_allocations(action([](GuiWindow& w) { w.open(Dialog{Dialog::InsertSilence{0.5, 2}}); },
                                 [](GuiWindow& w) { w.press_key(keys::kReturn, kHidReturn); },
                                 [](GuiWindow& w) { return w.app.doc->length() == kLength + 4000; }));
}

TEST(AllocationSweep, RenameAllAtOnce) {
  Dialog::RenameAll rename;
  rename.indices = {0, 1};
  rename.mode = 2;
  rename.added_text = "new ";
  test::sweep_allocations(action([rename](GuiWindow& w) { w.open(Dialog{rename}); },
                                 [](GuiWindow& w) { w.press_key(keys::kReturn, kHidReturn); },
                                 [](GuiWindow& w) { return w.app.doc->markers[0].name == "new a"; }));
}

TEST(AllocationSweep, AMarkerDrag) {
  test::sweep_allocations(action(nullptr,
                                 [](GuiWindow& w) {
                                   w.pointer(PointerEvent::Kind::Press, w.at(16'000));
                                   w.pointer(PointerEvent::Kind::Move, w.at(18'000));
                                   w.pointer(PointerEvent::Kind::Release, w.at(20'000));
                                 },
                                 [](GuiWindow& w) { return w.app.doc->markers[2].pos != 16'000; }));
}

// A frame of a drag under way moves the marker in the window's own copy of
// the document, in place: a failure later in the step that moved it puts it
// back where the frame before left it. (A failure of another step of the
// frame leaves the drag's step done.)
TEST(AllocationSweep, AFollowFrameOfAMarkerDrag) {
  test::sweep_allocations(action(
      [](GuiWindow& w) {
        w.pointer(PointerEvent::Kind::Press, w.at(16'000));
        w.pointer(PointerEvent::Kind::Move, w.at(17'000));
        ASSERT_NEAR(static_cast<double>(w.app.doc->markers[2].pos), 17'000.0, 100.0);
      },
      [](GuiWindow& w) { w.pointer(PointerEvent::Kind::Move, w.at(18'000)); },
      [](GuiWindow& w) {
        return std::abs(static_cast<double>(w.app.doc->markers[2].pos) - 18'000.0) < 100.0 &&
               !w.app.status_text.starts_with("Not enough memory to show the window");
      }));
}

// The view changes with the key; the picture is what may fail.
TEST(AllocationSweep, OneFrameSwitchingToSpectrum) {
  test::sweep_allocations(action(
      nullptr, [](GuiWindow& w) { w.press_key('s', kHidS); },
      [](GuiWindow& w) { return w.app.display == DisplayMode::Spectrum; }));
}

// A spectrum that cannot get its memory is not tried again on every frame,
// where it would cover what a later action says; shown anew, it is.
TEST(ShortOfMemory, SpectrumThatCannotBeMadeLeavesLaterMessagesShown) {
  GuiWindow w;
  {
    // The mono mix and the copy Insert silence makes are this big or more.
    test::FailingAllocations failing(kLength * sizeof(float));
    w.press_key('s', kHidS);
    EXPECT_EQ(w.app.display, DisplayMode::Spectrum);
    EXPECT_EQ(w.app.status_text, "Not enough memory to show the spectrum");
    w.open(Dialog{Dialog::InsertSilence{0.5, 2}});
    w.press_key(keys::kReturn, kHidReturn);
    w.app.dialog.reset();
    w.gui.frame();
    w.gui.frame();
    EXPECT_EQ(w.app.doc->length(), kLength);
    EXPECT_EQ(w.app.status_text, "Not enough memory to insert silence");
  }
  EXPECT_FALSE(w.app.spectrogram_cache.key);
  w.press_key('s', kHidS);
  EXPECT_EQ(w.app.display, DisplayMode::Waveform);
  w.press_key('s', kHidS);
  EXPECT_TRUE(w.app.spectrogram_cache.key) << "the picture was not made once memory was there";
  EXPECT_FALSE(w.app.spectrogram_cache.failed);
}

// One frame of each dialog. Under the sanitizers a sweep of every dialog
// takes many minutes: there the two whose frames read the document and write
// it when changed; the optimised build sweeps them all.
TEST(AllocationSweep, OneFrameOfDialogs) {
#if defined(__SANITIZE_ADDRESS__)
  const Dialog dialogs[] = {{Dialog::Amp{}}, {Dialog::EditMarker{2}}};
#else
  const Dialog dialogs[] = {{Dialog::Error{"Could not open take.wav: the file is not a sample"}},
                            {Dialog::SaveBeforeQuit{}},
                            {Dialog::SaveBeforeOpen{"other.wav"}},
                            {Dialog::Confirm{"Revert to the saved sample?", Command{CommandKind::Reverse}}},
                            {Dialog::ReplaceExport{"Replace region.wav?", "region.wav", 2000, 6000}},
                            {Dialog::SampleProperties{"tone", "", "tone.wav", 8000}},
                            {Dialog::Amp{}},
                            {Dialog::InsertSilence{0.5, 2}},
                            {Dialog::EditMarker{2}},
                            {Dialog::RenameAll{{0, 1, 2}, "", "", "", 0, false, true, 0}},
                            {Dialog::TriggerNotes{{0, 1, 2}, 0}},
                            {Dialog::Preferences{}},
                            {Dialog::About{}},
                            {Dialog::SoftwareUpdate{}}};
#endif
  for (const Dialog& d : dialogs) {
    SCOPED_TRACE(d.kind.index());
    test::sweep_allocations(action([d](GuiWindow& w) { w.open(d); }, [](GuiWindow& w) { w.gui.frame(); },
                                   [](GuiWindow& w) { return w.app.status_text.empty(); }));
    if (::testing::Test::HasFailure()) return;
  }
}

}  // namespace
}  // namespace korvane
