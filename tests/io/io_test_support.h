#pragma once
// Temporary folders, file helpers and external tools (ffmpeg, sox, ffprobe)
// for the file tests.
#include <cstdint>
#include <string>
#include <vector>

namespace korvane::test {

// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
class TempDir {
 public:
  TempDir();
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

}  // namespace korvane::test
