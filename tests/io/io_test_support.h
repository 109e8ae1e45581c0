#pragma once
// Temporary folders, file helpers and external tools (ffmpeg, sox, ffprobe)
// for the file tests.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "io/read_cancel.h"

namespace korvane::test {

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
class TempDir {
 public:
  TempDir();
  // One inside `parent`.
  explicit TempDir(const std::filesystem::path& parent);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // Names of everything in the folder, sorted.
  std::vector<std::string> list() const;

 private:
  std::string path_;
};

std::vector<uint8_t> read_bytes(const std::string& path);
void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes);

struct ToolRun {
  int status = -1;  // exit status, -1 when it could not run or was killed
  std::string out;  // standard output
};

// Runs a program found on PATH with these arguments (no shell), capturing
// its standard output; standard error passes through.
ToolRun run_tool(const std::vector<std::string>& argv);

// Runs ffmpeg quietly with these arguments, overwriting outputs; fails the
// current test when ffmpeg fails.
void ffmpeg(const std::vector<std::string>& args);

// One file for make_fixtures: an ffmpeg input (e.g. "-f lavfi -i sine"),
// the stream to take from it and the output options before the file name.
struct Fixture {
  std::string name;
  std::vector<std::string> input;
  std::vector<std::string> output;
  std::string stream = "a";
};

// Makes all fixtures in dir with one run of ffmpeg (it is slow to start).
void make_fixtures(const std::string& dir, const std::vector<Fixture>& fixtures);

// A reader's `keep` that gives the read up once `at` blocks have begun, as
// Escape does from the window's thread, and counts the blocks begun after
// that: none on one thread, each other thread's block at most on a pool.
// `at` 0 only counts, never giving up.
class GiveUpAt {
 public:
  explicit GiveUpAt(int at = 0) : at_(at) {}
  GiveUpAt(const GiveUpAt&) = delete;
  GiveUpAt& operator=(const GiveUpAt&) = delete;
  KeepReading keep() {
    return [this] {
      if (given_up_.load()) return false;
      const int n = ++begun_;
      if (n == at_) given_up_ = true;
      if (at_ > 0 && n > at_) ++begun_after_;
      return true;
    };
  }
  int begun() const { return begun_.load(); }
  int begun_after() const { return begun_after_.load(); }

 private:
  int at_;
  std::atomic<bool> given_up_{false};
  std::atomic<int> begun_{0}, begun_after_{0};
};

}  // namespace korvane::test
