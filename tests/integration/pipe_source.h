#pragma once
// A source that hands on its input in bursts, as some real ones do: a
// writer that puts `burst` seconds of float 48 kHz mono audio into the FIFO
// of a pipe source (module-pipe-source) every `burst` seconds. Each sample
// holds its own frame number (counted from the writer's start, plus 1, so
// that no sample of it is silent): a take made of it tells where each of its
// frames was captured. Like a capture device it holds little: the FIFO holds
// 43 ms, and what of a burst the server has not taken by the time the next
// one is due (and a little more) is lost. The writer can be stopped for a
// while (its frames of that time never come) and a take read for where its
// silences lie.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace korvane {

inline constexpr uint32_t kPipeRate = 48000;

// The module line that makes the pipe source, reading `fifo`. Its
// description is given: an audio library lists sources by it.
inline std::string pipe_source_module(const std::filesystem::path& fifo) {
  return "module-pipe-source source_name=korvane_test_pipe file=" + fifo.string() +
         " format=float32le rate=48000 channels=1 source_properties=device.description=Korvane-test-pipe";
}

class PipeWriter {
 public:
  using Clock = std::chrono::steady_clock;

  PipeWriter(std::filesystem::path fifo, std::chrono::milliseconds burst)
      : fifo_(std::move(fifo)), burst_(burst), start_(Clock::now()), thread_([this] { run(); }) {}
  ~PipeWriter() {
    {
      std::lock_guard g(lock_);
      stop_ = true;
      stopping_.store(true);
    }
    cv_.notify_all();
    thread_.join();
  }
  PipeWriter(const PipeWriter&) = delete;
  PipeWriter& operator=(const PipeWriter&) = delete;

  // The frames of the next `d` are never written.
  void stop_for(std::chrono::milliseconds d) {
    std::lock_guard g(lock_);
    skip_until_ = Clock::now() + d;
  }
  bool writing() const { return fd_.load() >= 0; }
  // The time code of an instant: seconds since the writer's frame 0.
  double code_seconds(Clock::time_point t) const { return std::chrono::duration<double>(t - start_).count(); }
  // How late the burst handed on soonest after it was due reached the
  // server whole (seconds; 0 before any): a source whose every burst comes
  // this late cannot be told from one that is on time.
  double least_lateness() const {
    const int64_t ns = least_late_ns_.load();
    return ns == INT64_MAX ? 0.0 : static_cast<double>(ns) / 1e9;
  }

 private:
  void run() {
    int fd = -1;
    for (int i = 0; i < 500 && fd < 0; ++i) {
      if (std::filesystem::exists(fifo_)) fd = open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (fd < 0) return;
    fcntl(fd, F_SETPIPE_SZ, 8192);
    fd_.store(fd);
    const auto per = static_cast<uint64_t>(kPipeRate * burst_.count() / 1000);
    std::vector<float> samples(per);
    std::unique_lock lk(lock_);
    for (uint64_t k = 0;; ++k) {
      const auto due = start_ + burst_ * (k + 1);
      if (cv_.wait_until(lk, due, [this] { return stop_; })) break;
      if (due <= skip_until_) continue;
      lk.unlock();
      for (uint64_t i = 0; i < per; ++i) samples[i] = static_cast<float>(k * per + i + 1);
      // The burst as the server takes it, until the next one is due (and a
      // quarter of a burst more, a busy machine's delay); the rest is lost.
      const auto overrun = due + burst_ + burst_ / 4;
      const char* p = reinterpret_cast<const char*>(samples.data());
      for (size_t left = per * sizeof(float); left > 0 && !stopping_.load() && Clock::now() < overrun;) {
        pollfd out{fd, POLLOUT, 0};
        if (poll(&out, 1, 50) <= 0) continue;
        const ssize_t n = write(fd, p, left);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        p += n;
        left -= static_cast<size_t>(n);
        if (left == 0) {
          const int64_t late = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - due).count();
          if (late < least_late_ns_.load()) least_late_ns_.store(late);
        }
      }
      lk.lock();
    }
    lk.unlock();
    close(fd_.exchange(-1));
  }

  std::filesystem::path fifo_;
  std::chrono::milliseconds burst_;
  Clock::time_point start_;
  std::mutex lock_;
  std::condition_variable cv_;
  bool stop_ = false;
  std::atomic<bool> stopping_{false};
  Clock::time_point skip_until_{};
  std::atomic<int> fd_{-1};
  std::atomic<int64_t> least_late_ns_{INT64_MAX};
  std::thread thread_;  // last: started once the rest is made
};

// Where the take's frames were captured, by their code. The take is read
// as runs of steady code (every frame one past the one before, at least
// 50 ms long) with what lies between them: silence, or a few frames a
// server handed on oddly around a stop. Between two runs the code should
// move on by as many frames as the take does: the difference is how far
// the later run is from its place.
struct PipeReading {
  double start_s = 0;  // code seconds at the take's first frame
  double end_s = 0;    // code seconds just past its last frame
  double silent_s = 0;
  int silences = 0;
  // The largest distance of a run from its place (a jump of the code with
  // no room for it in the take, or room with no jump), in seconds.
  double worst_gap_error_s = 0;
  std::string faults;  // the first few, for the failure message
};

inline PipeReading read_pipe_take(const std::vector<float>& take) {
  PipeReading r;
  const auto code = [&](size_t k) { return static_cast<int64_t>(take[k]) - 1; };
  struct Run {
    size_t from, to;  // [from, to) in the take
  };
  std::vector<Run> runs;
  for (size_t k = 0; k < take.size();) {
    if (take[k] == 0.0f) {
      size_t end = k;
      while (end < take.size() && take[end] == 0.0f) ++end;
      ++r.silences;
      r.silent_s += static_cast<double>(end - k) / kPipeRate;
      k = end;
      continue;
    }
    size_t end = k + 1;
    while (end < take.size() && take[end] != 0.0f && code(end) == code(end - 1) + 1) ++end;
    if (end - k >= kPipeRate / 20) runs.push_back({k, end});
    k = end;
  }
  if (runs.empty()) return r;
  r.start_s = static_cast<double>(code(runs.front().from) - static_cast<int64_t>(runs.front().from)) / kPipeRate;
  const Run& last = runs.back();
  r.end_s = static_cast<double>(code(last.to - 1) + static_cast<int64_t>(take.size() - last.to) + 1) / kPipeRate;
  for (size_t i = 1; i < runs.size(); ++i) {
    const int64_t moved = code(runs[i].from) - code(runs[i - 1].to - 1);
    const auto room = static_cast<int64_t>(runs[i].from - (runs[i - 1].to - 1));
    if (moved == room) continue;
    const double err = std::abs(static_cast<double>(moved - room)) / kPipeRate;
    r.worst_gap_error_s = std::max(r.worst_gap_error_s, err);
    if (r.faults.size() < 300)
      r.faults += "code moved " + std::to_string(moved) + " over " + std::to_string(room) + " frames at " +
                  std::to_string(runs[i - 1].to) + "; ";
  }
  return r;
}

}  // namespace korvane
