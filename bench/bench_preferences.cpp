// A window frame with the Preferences window open against the same frame
// without it, over the canvas of ten minutes of stereo audio, on hosts
// whose every device query takes a millisecond of processor time: the
// window asks the hosts when it opens, never once a frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "app/dialogs/audio_settings.h"
#include "engine/audio_devices.h"
#include "platform/test_audio_host.h"
#include "ui/imgui/audio_settings_panel.h"
#include "ui/imgui/dialog_windows.h"
#include "window/window_panels.h"
#include "window_frame_bench.h"

namespace korvane {
namespace {

// Spins for a millisecond on every query, as a slow sound server would
// keep the window's thread busy.
class SlowHost final : public TestAudioHost {
 public:
  using TestAudioHost::TestAudioHost;
  AudioResult<std::vector<AudioDevicePtr>> devices() override {
    spin();
    return TestAudioHost::devices();
  }
  AudioDevicePtr default_device(StreamDirection dir) override {
    spin();
    return TestAudioHost::default_device(dir);
  }

 private:
  static void spin() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
    while (std::chrono::steady_clock::now() < end) {
    }
  }
};

struct PreferencesBench {
  PreferencesBench() : w("preferences") {
    auto sys = std::make_shared<SlowHost>("PulseAudio");
    sys->add_device({.name = "Speakers", .output = test_config(2, 48000, SampleFormat::F32)});
    sys->add_device({.name = "Interface",
                     .input = test_config(8, 48000, SampleFormat::F32),
                     .output = test_config(8, 48000, SampleFormat::F32)});
    auto pro = std::make_shared<SlowHost>("JACK", true);
    install_audio_hosts([sys] { return sys; }, [pro] { return pro; });
    open_output_stream(w.app.engine);
    ASSERT_OK(open_input_stream(w.app.engine, std::string("Interface"), false));
    w.app.monitoring = true;
    w.app.draw_panels = imgui_window_panels();
    w.app.draw_dialog = imgui_dialogs();
    w.app.draw_record_options = imgui_record_options();
    for (int i = 0; i < 3; ++i) w.frame();
  }
  static void ASSERT_OK(const std::optional<std::string>& error) {
    if (error) std::abort();
  }
  bench::WindowFrames w;
};

const bench::FramePair& frame_times() {
  static const bench::FramePair times = [] {
    static PreferencesBench* b = new PreferencesBench();
    return bench::time_frame_pair(
        b->w,
        [](bool open) {
          if (open && !b->w.app.dialog) {
            // As the Preferences command opens it: the hosts are asked once.
            refresh_host_facts(b->w.app);
            b->w.app.dialog = Dialog{Dialog::Preferences{}};
          }
          if (!open) b->w.app.dialog.reset();
        },
        [] {
          if (!b->w.app.dialog) std::abort();
        });
  }();
  return times;
}

void preferences_frame_ours(benchmark::State& state) {
  const double t = frame_times().first;
  for (auto _ : state) state.SetIterationTime(t);
}

void preferences_frame_base(benchmark::State& state) {
  const double t = frame_times().second;
  for (auto _ : state) state.SetIterationTime(t);
}

BENCHMARK(preferences_frame_ours)
    ->Name("preferences_frame/ours")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(preferences_frame_base)
    ->Name("preferences_frame/base")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvane
