#pragma once
// A long recording of the time code (time_code.h) on a JACK server of its
// own with a short period, the machine loaded by busy loops, as the window
// runs it; shared by the soak test and its benchmark.
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "app/app_update.h"
#include "app/record/recorder.h"
#include "engine/audio_devices.h"
#include "engine/audio_system.h"
#include "integration/jack_server.h"
#include "integration/time_code.h"
#include "platform/fake_shell.h"
#include "platform/jack_cycles.h"
#include "platform/jack_host.h"

namespace korvane {

inline constexpr uint32_t kSoakPeriod = 256;

struct TimeCodeSoak {
  std::string failure;  // empty when the take was made
  TimeCodeReading reading;
  std::string status;
  double elapsed = 0.0;
};

inline TimeCodeSoak record_time_code_under_load(std::chrono::seconds length, int busy_loops) {
  TimeCodeSoak out;
  JackServer server("korvane-test-soak-" + std::to_string(getpid()), kSoakPeriod);
  if (!server.wait_ready()) {
    out.failure = "jackd: " + server.failure();
    return out;
  }
  setenv("JACK_DEFAULT_SERVER", server.name().c_str(), 1);
  install_audio_hosts([] { return AudioHostPtr(); }, [] { return make_jack_audio_host(); });
  {
    FakeShell shell;
    auto app = std::make_unique<AppState>();
    set_audio_system(app->engine, true);
    app->rec_mode = RecStartMode::Now;
    app->metronome = false;
    TimeCodeClient code(server.name());
    auto frames_for = [&](std::chrono::milliseconds d) {
      for (const auto until = std::chrono::steady_clock::now() + d; std::chrono::steady_clock::now() < until;) {
        app_update(*app, shell);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    };
    frames_for(std::chrono::milliseconds(300));
    if (!code.ok() || !app->engine.input_stream || !code.feed_our_input()) {
      out.failure = "the time code could not be wired into our input: " + app->status_text;
    } else {
      frames_for(std::chrono::milliseconds(300));
      std::chrono::steady_clock::time_point started;
      {
        // The load starts, and settles, before Record: as its processes take
        // the cores the time code's writer (a JACK client like ours) may
        // miss a cycle, and its stale buffer at the take's first cycle reads
        // as a cycle the take lost.
        BusyLoops load(busy_loops);
        frames_for(std::chrono::milliseconds(300));
        started = std::chrono::steady_clock::now();
        toggle_recording(*app);
        frames_for(length);
      }
      toggle_recording(*app);
      out.elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      out.status = app->status_text;
      if (app->doc->channels.size() < 2)
        out.failure = "the take has one channel: " + out.status;
      else
        out.reading = read_time_code(app->doc->channels[0], app->doc->channels[1],
                                     uint64_t{kJackCyclesHeld + 1} * kSoakPeriod);
    }
    close_input_stream(app->engine);
    drop_output_stream(app->engine);
  }
  install_audio_hosts([] { return AudioHostPtr(); }, [] { return AudioHostPtr(); });
  return out;
}

}  // namespace korvane
