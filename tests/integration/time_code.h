#pragma once
// A time code through a JACK server: a client that writes the server's frame
// time of every sample into our input (two channels, exact in float), the
// reading of a take made of it, and busy loops that load the machine.
#include <jack/jack.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "integration/jack_server.h"

namespace korvane {

// Writes each sample's frame time t as (t / 65536 + 1, t % 65536), so that
// no sample of it is silent, into both of our input's first two ports in
// place of the server's capture ports. The frame time is the one the cycle
// reads: a late cycle may read the next one's, which the reading of a take
// tells apart (time_code.h, read_time_code).
class TimeCodeClient {
 public:
  explicit TimeCodeClient(const std::string& server, const char* name = "korvane-test-time") : name_(name) {
    lease_ = join_jack_server(server, name);
    client_ = lease_.handle();
    if (!client_) return;
    for (int k = 0; k < 2; ++k)
      out_[k] = jack_port_register(client_, k ? "out_2" : "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(client_, process, this);
    if (!out_[0] || !out_[1] || jack_activate(client_) != 0) {
      lease_.reset();
      client_ = nullptr;
    }
  }
  bool ok() const { return client_ != nullptr; }
  // Wires the code into our input in place of the server's capture ports.
  bool feed_our_input() const {
    for (int k = 1; k <= 2; ++k) {
      const std::string ours = "korvane-in:in_" + std::to_string(k), code = name_ + ":out_" + std::to_string(k);
      const int rc = jack_connect(client_, code.c_str(), ours.c_str());
      if (rc != 0 && rc != EEXIST) return false;
      jack_disconnect(client_, ("system:capture_" + std::to_string(k)).c_str(), ours.c_str());
    }
    return true;
  }

 private:
  static int process(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<TimeCodeClient*>(arg);
    auto* hi = static_cast<float*>(jack_port_get_buffer(self->out_[0], frames));
    auto* lo = static_cast<float*>(jack_port_get_buffer(self->out_[1], frames));
    const jack_nframes_t start = jack_last_frame_time(self->client_);
    for (jack_nframes_t i = 0; i < frames; ++i) {
      const jack_nframes_t t = start + i;
      hi[i] = static_cast<float>((t >> 16) + 1);
      lo[i] = static_cast<float>(t & 0xFFFF);
    }
    return 0;
  }

  std::string name_;
  jack_client_t* client_ = nullptr;
  jack_port_t* out_[2] = {nullptr, nullptr};
  JackClientLease lease_;  // last: closed first, before what its callback uses
};

// What a take of the time code holds.
struct TimeCodeReading {
  uint64_t take_frames = 0;
  uint64_t server_frames = 0;         // the server time from its first frame to its last
  uint64_t false_silence_frames = 0;  // silence where the time code runs on
  uint64_t unkept_gap_frames = 0;     // jumps of the time code with no silence for them
  // Gaps kept as silence of their length a few cycles from where the time
  // code jumps (the writer of the code read a late cycle's time too).
  uint64_t displaced_gap_frames = 0;
  uint64_t displaced_gaps = 0;
  // Of those, the silence placed before the code's jump: we read a later
  // cycle's time than the writer of the code did.
  uint64_t displaced_early_gaps = 0;
  uint64_t silences = 0;              // stretches of silence
  uint64_t silent_frames = 0;
  std::vector<uint64_t> gap_starts;   // where each silence starts in the take
  std::vector<uint64_t> gap_lengths;
  uint64_t first_code = 0;            // the time code of the take's first sound
  uint64_t first_sound = 0;           // where it is
  std::string first_faults;           // the first few faults, for the failure message
};

inline uint64_t time_code_at(const std::vector<float>& hi, const std::vector<float>& lo, uint64_t i) {
  return (static_cast<uint64_t>(hi[i]) - 1) * 65536 + static_cast<uint64_t>(lo[i]);
}

// Walks the take from sound to sound. Between two sounds a silence of S
// frames should stand for a jump of the time code of S frames. A step ahead
// past the silence kept that the next step takes back is a cycle that read
// the next cycle's time while the code was written, not a gap (a real gap
// may lie beside it, kept as silence of its own length). A silence
// and a jump of the same length at most `displaced_within` frames apart are
// one gap kept a little off its place.
inline TimeCodeReading read_time_code(const std::vector<float>& hi, const std::vector<float>& lo,
                                      uint64_t displaced_within = 0) {
  TimeCodeReading r;
  r.take_frames = hi.size();
  uint64_t i = 0;
  while (i < hi.size() && hi[i] == 0.0f) ++i;
  if (i == hi.size()) return r;
  r.first_sound = i;
  r.first_code = time_code_at(hi, lo, i);
  int64_t pending_ahead = 0;  // a step ahead with no silence, not yet judged
  uint64_t pending_at = 0;
  struct Fault {
    bool silence;  // else a jump kept as no silence
    uint64_t at;
    uint64_t frames;
    bool displaced = false;
  };
  std::vector<Fault> faults;
  auto fault = [&](const char* what, uint64_t at, int64_t frames) {
    if (frames > 0) faults.push_back({what[0] == 'f', at, static_cast<uint64_t>(frames)});
  };
  auto settle_ahead = [&] {
    if (pending_ahead > 0) {
      fault("unkept jump", pending_at, pending_ahead);
    }
    pending_ahead = 0;
  };
  uint64_t prev = i, prev_code = r.first_code, last_code = r.first_code;
  for (uint64_t k = i + 1; k < hi.size(); ++k) {
    if (hi[k] == 0.0f) continue;
    const uint64_t code = time_code_at(hi, lo, k);
    const int64_t silence = static_cast<int64_t>(k - prev - 1);
    const int64_t jump = static_cast<int64_t>(code) - static_cast<int64_t>(prev_code) - 1;
    if (silence > 0) {
      ++r.silences;
      r.silent_frames += static_cast<uint64_t>(silence);
      r.gap_starts.push_back(prev + 1);
      r.gap_lengths.push_back(static_cast<uint64_t>(silence));
    }
    // What the code jumped past the silence kept.
    const int64_t excess = jump - silence;
    if (pending_ahead > 0 && excess == -pending_ahead) {
      pending_ahead = 0;  // a late cycle of the time code, taken back
    } else if (silence != 0 || jump != 0) {
      settle_ahead();
      if (excess > 0) {
        pending_ahead = excess;
        pending_at = silence > 0 ? prev + 1 : k;
      } else if (excess < 0) {
        fault("false silence", prev + 1, silence - std::max<int64_t>(jump, 0));
      }
    }
    prev = k;
    prev_code = code;
    if (code > last_code) last_code = code;
  }
  settle_ahead();
  for (Fault& f : faults) {
    if (!f.silence || f.displaced) continue;
    for (Fault& g : faults)
      if (!g.silence && !g.displaced && g.frames == f.frames && (f.at > g.at ? f.at - g.at : g.at - f.at) <= displaced_within) {
        f.displaced = g.displaced = true;
        r.displaced_gap_frames += f.frames;
        ++r.displaced_gaps;
        if (f.at < g.at) ++r.displaced_early_gaps;
        break;
      }
  }
  for (const Fault& f : faults) {
    if (f.displaced) continue;
    (f.silence ? r.false_silence_frames : r.unkept_gap_frames) += f.frames;
    if (r.first_faults.size() < 400)
      r.first_faults += std::string(f.silence ? "false silence " : "unkept jump ") + std::to_string(f.frames) + " at " +
                        std::to_string(f.at) + "; ";
  }
  r.server_frames = last_code - r.first_code + 1;
  return r;
}

// Processes that spin until they are ended, to load the machine. They are
// other programs, as a user's load is, started without copying this
// process: a fork makes every page of ours copy-on-write, and the first
// write to each then faults, the audio threads' too. Within the cycles
// after it the time code's writer (in this process as well) misses its
// turn and we read its buffer of the cycle before, a rig's fault.
class BusyLoops {
 public:
  explicit BusyLoops(int count) {
    static char sh[] = "/bin/sh", flag[] = "-c", loop[] = "while :; do :; done";
    char* argv[] = {sh, flag, loop, nullptr};
    for (int k = 0; k < count; ++k) {
      pid_t pid = 0;
      if (posix_spawn(&pid, sh, nullptr, nullptr, argv, environ) == 0) pids_.push_back(pid);
    }
  }
  ~BusyLoops() {
    for (pid_t pid : pids_) kill(pid, SIGKILL);
    for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
  }
  BusyLoops(const BusyLoops&) = delete;
  BusyLoops& operator=(const BusyLoops&) = delete;

 private:
  std::vector<pid_t> pids_;
};

}  // namespace korvane
