#pragma once
// A project of two takes as a save writes it, and the audio each take holds
// on disk and when the project is read again, to tell after the window's
// commands whether a take was written over or lost.
#include <sys/stat.h>

#include <map>

#include "integration/window_harness.h"

namespace korvane::window_test {

// Take 1 ("Recording 01", 1 s at 0.25) and the current Take 2 ("Recording
// 02", 0.5 s at 0.5), mono at 48 kHz; the folder made for the project.
inline void write_two_take_project(const fs::path& project) {
  auto take = [](uint32_t n, float level, size_t frames) {
    auto doc = std::make_shared<SampleDoc>(new_sample_doc());
    doc->title = "Recording 0" + std::to_string(n);
    doc->rate = 48'000;
    doc->channels.assign(1, std::vector<float>(frames, level));
    return ProjectTake{n, doc};
  };
  ProjectSave save;
  save.kept_takes = {take(1, 0.25f, 48'000)};
  save.current = take(2, 0.5f, 24'000);
  save.take_counter = 2;
  save.shared_markers = SharedMarkers{};
  fs::create_directories(project.parent_path());
  ASSERT_FALSE(write_project(project.string(), save).failed);
}

// A mono WAV of `frames` frames at `level`, 48 kHz.
inline void write_level_wav(const fs::path& path, size_t frames, float level) {
  ASSERT_FALSE(write_wav(path.string(), 48'000, {std::vector<float>(frames, level)}, 16, false));
}

// Every file in the project's "Audio Files" by name, with its first channel
// as read (empty for a file that is no WAV).
using TakeFiles = std::map<std::string, std::vector<float>>;
inline TakeFiles take_files(const fs::path& project) {
  TakeFiles out;
  std::error_code ec;
  for (const auto& f : fs::directory_iterator(project.parent_path() / "Audio Files", ec)) {
    auto wav = read_wav_file(f.path().string());
    out[f.path().filename().string()] = wav.ok() && !wav->audio.channels.empty() ? wav->audio.channels[0]
                                                                                 : std::vector<float>{};
  }
  return out;
}

// The project of two takes at `project`, the take files as written in
// `before`, and beside it a WAV of 2 s at 0.75 to open over it at `other`.
inline void write_two_takes_and_other(const fs::path& project, const fs::path& other, TakeFiles& before) {
  ASSERT_NO_FATAL_FAILURE(write_two_take_project(project));
  before = take_files(project);
  ASSERT_EQ(before.size(), 2u);
  ASSERT_NO_FATAL_FAILURE(write_level_wav(other, 96'000, 0.75f));
}

// The project read again: each take's number with its first channel, none
// when it cannot be read.
inline std::optional<std::map<uint32_t, std::vector<float>>> reopened_takes(const fs::path& project) {
  auto bytes = read_file_bytes(project.string());
  if (!bytes.ok()) return std::nullopt;
  auto loaded = load_project(project.string(), bytes.value());
  if (!loaded.ok()) return std::nullopt;
  std::map<uint32_t, std::vector<float>> out;
  auto first = [](const SampleDoc& d) { return d.channels.empty() ? std::vector<float>{} : d.channels[0]; };
  out[loaded->current] = first(loaded->doc);
  for (const LoadedTake& t : loaded->takes) out[t.no] = first(t.doc);
  return out;
}

// What the two takes of write_two_take_project read as again, from the
// take files as they were.
inline std::map<uint32_t, std::vector<float>> takes_of(const TakeFiles& files) {
  return {{1, files.at("Take 1.wav")}, {2, files.at("Take 2.wav")}};
}

// Every take file as it was and the project read again giving both takes
// back; `when` says at which point of the test.
inline void expect_takes_kept(const fs::path& project, const TakeFiles& before, const std::string& when) {
  EXPECT_EQ(take_files(project), before) << when << ": a take file holds other audio, or one was left over";
  const auto reopened = reopened_takes(project);
  ASSERT_TRUE(reopened) << when << ": the project cannot be read";
  EXPECT_EQ(*reopened, takes_of(before)) << when;
}

// The project file's inode, 0 when it is not there: a save puts a new file
// in the old one's place.
inline ino_t project_inode(const fs::path& project) {
  struct stat now {};
  return ::stat(project.c_str(), &now) == 0 ? now.st_ino : ino_t{0};
}

// Ctrl+Shift+S in the window of `pid`: the project saved where it is, a
// chooser asking for a place, or neither within 30 s.
enum class ProjectSaveKey { Saved, Asked, Nothing };
inline ProjectSaveKey press_save_project(pid_t pid, Window w, const fs::path& project) {
  const ino_t last = project_inode(project);
  if (!press_key("ctrl+shift+s")) return ProjectSaveKey::Nothing;
  bool asked = false;
  if (!wait_for([&] { return (asked = !other_windows(pid, w).empty()) || project_inode(project) != last; }, 30s))
    return ProjectSaveKey::Nothing;
  return asked ? ProjectSaveKey::Asked : ProjectSaveKey::Saved;
}

}  // namespace korvane::window_test
