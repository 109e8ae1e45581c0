// How often the window draws when nothing but time passes, its frames
// paced as the window's loop paces them (platform/frame_pacer.h) on a clock
// of its own, each frame a real one (window_frame_bench.h):
// - idle_frames_with_input_open: frames drawn in 10 s by an idle window
//   whose input is open and silent, against an idle window with none;
// - recording_frames_per_second_vs_display: frames a second of a window
//   recording one block of input a frame, against the display's 60.
// Both counts are reported as figures too, and the frames drawn in 10 s by
// an idle window with the File menu open and the pointer still on one of its
// rows, once the opening frames are drawn (figure
// idle_frames_10s_menu_item_hovered: none is asked for).
#include <benchmark/benchmark.h>

#include <cfloat>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/record/recorder.h"
#include "engine/audio_devices.h"
#include "engine/audio_system.h"
#include "menu/imgui/popup_menu.h"
#include "menu/menu_open.h"
#include "platform/test_audio_host.h"
#include "ratio_main.h"
#include "window_frame_bench.h"
#include "window_queue.h"
#include "window/window_panels.h"

namespace korvane {
namespace {

constexpr uint64_t kIdleMs = 10'000, kRecordMs = 2'000, kDisplayHz = 60;

struct Counts {
  double idle_open = 0, idle_none = 0;
  double recording_per_second = 0;
  double menu_hovered = 0;
};

// Frames in `ms` of the window paced for a 60 Hz display.
int paced_frames(bench::WindowFrames& w, uint64_t ms, const std::function<void()>& each = {}) {
  FramePacer pacer((1000 + kDisplayHz - 1) / kDisplayHz);
  w.shell.pacer = &pacer;
  const int frames = frames_without_events(
      pacer, ms,
      [&](uint64_t t) {
        w.shell.now_ms = t;
        if (each) each();
        w.frame();
      },
      [&](uint64_t) { return idle_frame_due(w.app); });
  w.shell.pacer = nullptr;
  return frames;
}

const Counts& counts() {
  static const Counts c = [] {
    Counts out;
    bench::WindowFrames w("frame-pacing");
    w.app.draw_panels = imgui_window_panels();
    w.app.show_open_menu = imgui_open_menu();
    auto host = std::make_shared<TestAudioHost>("System");
    host->add_device({.name = "Mic",
                      .input = test_config(2, bench::kRate, SampleFormat::F32),
                      .output = test_config(2, bench::kRate, SampleFormat::F32)});
    install_audio_hosts([host] { return host; }, [] { return AudioHostPtr(); });
    w.frame();  // opens the input and the output
    if (!w.app.engine.input_stream) std::abort();
    out.idle_open = paced_frames(w, kIdleMs);

    install_audio_hosts([] { return AudioHostPtr(); }, [] { return AudioHostPtr(); });
    close_input_stream(w.app.engine);
    w.frame();  // finds no input to open
    if (w.app.engine.input_stream) std::abort();
    out.idle_none = paced_frames(w, kIdleMs);

    toggle_menu_from_button(w.app, MenuKind::MenuBar, UiRect{8, 6, 70, 34});
    ImGui::GetIO().MousePos = ImVec2(40.0f * kGuiZoom, 60.0f * kGuiZoom);  // on a row of the File menu
    for (int i = 0; i < 4; ++i) w.frame();
    if (!w.app.open_menu) std::abort();
    out.menu_hovered = paced_frames(w, kIdleMs);
    w.app.open_menu.reset();
    ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
    w.frame();

    install_audio_hosts([host] { return host; }, [] { return AudioHostPtr(); });
    w.frame();
    bench::WindowQueue queue;
    queue.run(w.app, CommandKind::Record);
    if (!w.app.recording) std::abort();
    const std::vector<float> block(2 * bench::kRate / kDisplayHz, 0.25f);
    const int recorded = paced_frames(w, kRecordMs, [&] {
      if (TestStream* in = host->stream(StreamDirection::Input)) in->run_input_from(block);
    });
    out.recording_per_second = recorded * 1000.0 / static_cast<double>(kRecordMs);
    queue.run(w.app, CommandKind::Record);  // stops
    close_input_stream(w.app.engine);
    install_audio_hosts([] { return AudioHostPtr(); }, [] { return AudioHostPtr(); });
    report_figure("idle_frames_10s_input_open", out.idle_open);
    report_figure("idle_frames_10s_no_input", out.idle_none);
    report_figure("recording_frames_per_second", out.recording_per_second);
    report_figure("idle_frames_10s_menu_item_hovered", out.menu_hovered);
    return out;
  }();
  return c;
}

void report(benchmark::State& state, double value) {
  for (auto _ : state) state.SetIterationTime(value);
}
void idle_ours(benchmark::State& s) { report(s, counts().idle_open); }
void idle_base(benchmark::State& s) { report(s, counts().idle_none); }
void recording_ours(benchmark::State& s) { report(s, counts().recording_per_second); }
void recording_base(benchmark::State& s) { report(s, static_cast<double>(kDisplayHz)); }

#define KORVANE_PAIR(fn, name) BENCHMARK(fn)->Name(name)->UseManualTime()->Iterations(1)
KORVANE_PAIR(idle_ours, "idle_frames_with_input_open/ours");
KORVANE_PAIR(idle_base, "idle_frames_with_input_open/base");
KORVANE_PAIR(recording_ours, "recording_frames_per_second_vs_display/ours");
KORVANE_PAIR(recording_base, "recording_frames_per_second_vs_display/base");

}  // namespace
}  // namespace korvane
