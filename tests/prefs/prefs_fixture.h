/*
 * Each preference test starts with two scripted hosts installed, four named devices on the system
 * host, a fresh temporary folder, and an AppState whose output stream is open and whose input
 * names are listed. load writes text under that folder and passes the path to load_prefs. Teardown
 * releases the app before uninstalling the hosts, then restores owner permissions and deletes the
 * folder.
 */
#pragma once
// A window on scripted audio hosts ("PulseAudio" as the system host, "JACK"
// as the pro host) with named devices, and a private config folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/app_state.h"
#include "engine/audio_devices.h"
#include "engine/audio_system.h"
#include "platform/test_audio_host.h"
#include "prefs/prefs_apply.h"

namespace korvane {

struct PrefsFixture : ::testing::Test {
  std::shared_ptr<TestAudioHost> sys = std::make_shared<TestAudioHost>("PulseAudio");
  std::shared_ptr<TestAudioHost> pro = std::make_shared<TestAudioHost>("JACK", true);
  std::filesystem::path dir;
  std::filesystem::path file;  // dir/korvane/settings.json
  std::unique_ptr<AppState> app;

  PrefsFixture() {
    // Each factory hands out the fixture's own pointer, so the devices added through sys and pro
    // below are the ones the engine sees.
    install_audio_hosts([h = sys] { return h; }, [h = pro] { return h; });
    sys->add_device({.name = "Speakers", .output = test_config(2, 48000, SampleFormat::F32)});
    sys->add_device({.name = "Mic", .input = test_config(1, 48000, SampleFormat::F32)});
    sys->add_device({.name = "Interface",
                     .input = test_config(4, 48000, SampleFormat::F32),
                     .output = test_config(4, 48000, SampleFormat::F32)});
    sys->add_device({.name = "Mono out", .output = test_config(1, 48000, SampleFormat::F32)});
    std::string pattern = (std::filesystem::temp_directory_path() / "korvane-prefs-XXXXXX").string();
    // mkdtemp creates the folder and writes its unique name over the Xs in pattern's own buffer,
    // which is why a non-const string's data is passed.
    dir = ::mkdtemp(pattern.data());
    file = dir / "korvane" / "settings.json";
    app = std::make_unique<AppState>();
    // As window creation does before the preferences are read.
    open_output_stream(app->engine);
    app->input_device_names = list_input_device_names();
  }
  ~PrefsFixture() override {
    // The app goes first, so the state and the stream opened in the constructor are released while
    // the hosts are still installed.
    app.reset();
    install_audio_hosts([] { return AudioHostPtr(); }, [] { return AudioHostPtr(); });
    std::error_code ec;
    // The error-code overloads keep the destructor from throwing. Permissions come back before
    // remove_all so it can enter the folder even if a test changed them.
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(dir, ec);
  }

  void write_file(const std::filesystem::path& path, const std::string& text) {
    // mkdtemp made only dir, so this creates dir/korvane on the first write.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Reads `text` as the preferences file of the window.
  void load(const std::string& text) {
    write_file(file, text);
    load_prefs(*app, file);
  }
};

}  // namespace korvane
