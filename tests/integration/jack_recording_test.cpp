// Recording and punch-in through a real JACK server (the dummy backend):
// our output wired to our input, so that what the window plays comes back
// in what it records, and where it lands shows how well the take is lined
// up with what was heard.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/app_update.h"
#include "app/punch_in_control.h"
#include "app/recorder.h"
#include "app/undo_redo.h"
#include "engine/audio_devices.h"
#include "engine/audio_system.h"
#include "integration/jack_server.h"
#include "platform/fake_shell.h"
#include "platform/jack_host.h"
#include "takes/take_overview.h"

namespace korvane {
namespace {

constexpr uint32_t kRate = JackServer::kRate;
constexpr uint32_t kPeriod = JackServer::kPeriod;

// Positions where channel 0 first rises above `level` after each quiet
// stretch of at least `gap` samples.
std::vector<uint64_t> onsets(const std::vector<float>& x, float level, uint64_t gap, uint64_t from = 0) {
  std::vector<uint64_t> found;
  uint64_t last = 0;
  bool any = false;
  for (uint64_t i = from; i < x.size(); ++i) {
    if (std::fabs(x[i]) <= level) continue;
    if (!any || i - last >= gap) found.push_back(i);
    last = i;
    any = true;
  }
  return found;
}

// The JACK host with the window's input held back until the test lets it
// through: wiring the loopback changes the latencies JACK reports, and a
// recording whose first buffer came before that would count its frames
// from a capture time of the old wiring. Letting the buffers through once
// the wiring has settled is what a device wired before recording gives.
class HeldInputDevice : public AudioDevice {
 public:
  HeldInputDevice(AudioDevicePtr inner, std::shared_ptr<std::atomic<bool>> open)
      : inner_(std::move(inner)), open_(std::move(open)) {}
  std::optional<std::string> name() const override { return inner_->name(); }
  bool supports(StreamDirection d) const override { return inner_->supports(d); }
  AudioResult<DeviceConfig> default_config(StreamDirection d) const override { return inner_->default_config(d); }
  AudioResult<AudioStreamPtr> build_output_stream(const StreamConfig& c, SampleFormat f, OutputCallback data,
                                                  StreamErrorCallback error) override {
    return inner_->build_output_stream(c, f, std::move(data), std::move(error));
  }
  AudioResult<AudioStreamPtr> build_input_stream(const StreamConfig& c, SampleFormat f, InputCallback data,
                                                 StreamErrorCallback error) override {
    auto held = [open = open_, data = std::move(data)](const void* d, size_t n, const InputTiming& t) {
      if (open->load()) data(d, n, t);
    };
    return inner_->build_input_stream(c, f, std::move(held), std::move(error));
  }

 private:
  AudioDevicePtr inner_;
  std::shared_ptr<std::atomic<bool>> open_;
};

class HeldInputHost : public AudioHost {
 public:
  explicit HeldInputHost(AudioHostPtr inner) : inner_(std::move(inner)) {}
  std::string name() const override { return inner_->name(); }
  AudioResult<std::vector<AudioDevicePtr>> devices() override {
    auto list = inner_->devices();
    if (!list) return list;
    std::vector<AudioDevicePtr> out;
    for (auto& d : list.value()) out.push_back(wrap(d));
    return out;
  }
  AudioDevicePtr default_device(StreamDirection d) override { return wrap(inner_->default_device(d)); }
  bool coalesces_stream_errors() const override { return inner_->coalesces_stream_errors(); }

  std::shared_ptr<std::atomic<bool>> open = std::make_shared<std::atomic<bool>>(false);

 private:
  AudioDevicePtr wrap(const AudioDevicePtr& d) {
    if (!d) return d;
    for (auto& [inner, outer] : wrapped_)
      if (inner == d) return outer;
    wrapped_.emplace_back(d, std::make_shared<HeldInputDevice>(d, open));
    return wrapped_.back().second;
  }
  AudioHostPtr inner_;
  std::vector<std::pair<AudioDevicePtr, AudioDevicePtr>> wrapped_;
};

DocPtr doc_of(std::vector<float> channel) {
  auto doc = std::make_shared<SampleDoc>(new_sample_doc());
  doc->rate = kRate;
  doc->channels.assign(2, std::move(channel));
  doc->revision = next_revision();
  return doc;
}

class JackRecording : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server.wait_ready()) GTEST_SKIP() << "jackd could not start a dummy server here; recording is not tested";
    setenv("JACK_DEFAULT_SERVER", server.name().c_str(), 1);
    install_audio_hosts([] { return AudioHostPtr(); }, [h = host] { return h; });
    app = std::make_unique<AppState>();
    set_audio_system(app->engine, true);
    ASSERT_FALSE(app->engine.output_error) << *app->engine.output_error;
    app->latency_ms = 0.0f;
  }
  void TearDown() override {
    if (app) {
      close_input_stream(app->engine);
      app->engine.output_stream.reset();
      app.reset();
    }
    install_audio_hosts([] { return AudioHostPtr(); }, [] { return AudioHostPtr(); });
  }
  // Window frames for `d`, as the program runs them.
  void frames_for(std::chrono::milliseconds d) {
    const auto until = std::chrono::steady_clock::now() + d;
    while (std::chrono::steady_clock::now() < until) {
      app_update(*app, shell);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // Wires the loopback, lets JACK settle its latencies, then lets the
  // window's input through.
  void wire_then_listen() {
    ASSERT_TRUE(wire_loopback(server.name()));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    host->open->store(true);
  }

  JackServer server{"korvane-test-rec-" + std::to_string(getpid())};
  std::shared_ptr<HeldInputHost> host = std::make_shared<HeldInputHost>(make_jack_audio_host());
  std::unique_ptr<AppState> app;
  FakeShell shell;
};

TEST_F(JackRecording, TakePlayedAlongComesBackWhereItWasHeard) {
  std::vector<float> take(2 * kRate, 0.0f);
  for (uint64_t at : {kRate / 2, kRate, 3 * kRate / 2}) take[at] = 1.0f;
  Take kept;
  kept.doc = doc_of(take);
  kept.overview = take_overview(kept.doc->channels);
  kept.number = 1;
  app->takes.push_back(std::move(kept));
  app->current_take = app->take_counter = 2;
  app->play_along = {1};
  app->rec_mode = RecStartMode::Now;
  app->metronome = false;

  toggle_recording(*app);
  ASSERT_TRUE(app->recording) << app->status_text;
  wire_then_listen();
  frames_for(std::chrono::milliseconds(2500));
  toggle_recording(*app);
  ASSERT_FALSE(app->recording);

  const std::vector<uint64_t> at = onsets(app->doc->channels.at(0), 0.5f, kRate / 4);
  ASSERT_EQ(at.size(), 3u) << "recorded " << app->doc->length() << " frames";
  EXPECT_EQ(at[1] - at[0], kRate / 2);
  EXPECT_EQ(at[2] - at[1], kRate / 2);
  const int64_t offset = static_cast<int64_t>(at[0]) - static_cast<int64_t>(kRate / 2);
  std::printf("play-along take recorded back %lld samples (%.2f ms) from where it was heard\n",
              static_cast<long long>(offset), 1000.0 * static_cast<double>(offset) / kRate);
  RecordProperty("offset_samples", std::to_string(offset));
  EXPECT_LT(std::abs(offset), static_cast<int64_t>(kPeriod));
}

TEST_F(JackRecording, PunchInLandsTheClicksInPlaceAndUndoRestores) {
  // Old audio in the punch range only; the clicks at 100 BPM fall at 1.2 s
  // and 1.8 s inside it.
  std::vector<float> old(5 * kRate / 2, 0.0f);
  for (uint64_t i = kRate; i < 2 * kRate; ++i) old[i] = 0.3f;
  app->doc = doc_of(old);
  publish_document_to_engine(app->shared(), app->doc);
  app->bpm = 100.0f;
  app->metronome = true;
  app->preroll_unit = app->postroll_unit = RollUnit::Seconds;
  app->preroll_value = 0.5;
  app->postroll_same = false;
  app->postroll_value = 0.2;
  app->selection = SampleRange{kRate, 2 * kRate};
  frames_for(std::chrono::milliseconds(50));

  start_punch_in(*app);
  ASSERT_TRUE(app->punch_in) << app->status_text;
  wire_then_listen();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(6);
  while (app->punch_in && std::chrono::steady_clock::now() < until) frames_for(std::chrono::milliseconds(20));
  ASSERT_FALSE(app->punch_in) << "the punch-in did not finish";
  EXPECT_EQ(app->undo_stack.back().label, "Punch in") << app->status_text;

  const std::vector<float>& now = app->doc->channels.at(0);
  ASSERT_EQ(now.size(), old.size());
  for (uint64_t i : {0u, kRate / 2, kRate - 1, 2 * kRate, 2 * kRate + 100}) EXPECT_EQ(now[i], old[i]) << i;
  // Past the crossfade at the range's start, only the clicks remain.
  const std::vector<uint64_t> at = onsets(now, 0.05f, kRate / 4, kRate + kRate / 100);
  std::vector<uint64_t> in_range;
  for (uint64_t a : at)
    if (a < 2 * kRate) in_range.push_back(a);
  ASSERT_EQ(in_range.size(), 2u);
  EXPECT_EQ(in_range[1] - in_range[0], 36u * kRate / 60u);
  const int64_t offset = static_cast<int64_t>(in_range[0]) - static_cast<int64_t>(6 * kRate / 5);
  std::printf("punched-in click %lld samples from its beat\n", static_cast<long long>(offset));
  EXPECT_LT(std::abs(offset), static_cast<int64_t>(kPeriod));

  undo(*app);
  EXPECT_EQ(app->doc->channels.at(0), old);
}

}  // namespace
}  // namespace korvane
