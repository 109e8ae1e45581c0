/*
 * Test doubles for driving commands: FakeCommandGui records clipboard text, closes, redraws and
 * window calls instead of acting on a window, and hands out scripted file dialogs. CommandTest
 * sends each command through dispatch_command to that GUI, with a temporary folder and settings
 * folder for the files the commands read and write.
 */
#pragma once
// A window driven through dispatch_command: a recording GUI, scripted file
// dialogs, a temporary folder for files and the settings folder.
#include <string>
#include <vector>

#include "app/command_gui.h"
#include "app/dispatcher.h"
#include "io/wav_writer.h"
#include "project/fake_file_dialogs.h"
#include "project/project_test_support.h"
#include "window_fixture.h"

namespace korvane {

// Each override only counts or logs, so tests read the effect from these fields.
class FakeCommandGui : public CommandGui {
 public:
  std::vector<std::string> clipboard_texts;
  int closes = 0;
  int redraws = 0;
  std::vector<bool> always_on_top;
  WindowFacts facts;
  std::vector<std::string> window_log;
  test::FakeFileDialogs dialogs;

  void set_clipboard_text(const std::string& text) override { clipboard_texts.push_back(text); }
  void close_window() override { ++closes; }
  void set_always_on_top(bool on) override { always_on_top.push_back(on); }
  // Returns facts as a test sets them, so window-placement commands see chosen sizes and
  // positions.
  const WindowFacts& window_facts() const override { return facts; }
  void unmaximize() override { window_log.push_back("unmaximize"); }
  void set_min_inner_size(Vec2) override { window_log.push_back("min_size"); }
  void set_inner_size(Vec2) override { window_log.push_back("size"); }
  void set_outer_position(Vec2) override { window_log.push_back("position"); }
  void request_redraw() override { ++redraws; }
  FileDialogs& file_dialogs() override { return dialogs; }
};

struct CommandTest : WindowTest {
  test::ConfigHome config;
  test::TempDir dir;
  FakeCommandGui gui;

  void run(const Command& c) { dispatch_command(app, c, gui); }

  // Writes a mono float WAV of `samples` and returns its path.
  std::string write_fixture(const std::string& name, const std::vector<float>& samples, uint32_t rate = 44'100) {
    const std::string path = dir.file(name);
    // 32-bit float samples; write_wav returns something falsy on success.
    EXPECT_FALSE(write_wav(path, rate, ChannelBuffers{samples}, 32, true));
    return path;
  }

  // A rising ramp of i / 1024, with sample 1024 equal to 1.0, so each sample differs from its
  // neighbours and a change of length or order is visible.
  static std::vector<float> counting(size_t n) {
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<float>(i) / 1024.0f;
    return v;
  }
};

}  // namespace korvane
