// Loading and saving audio files against the plain work underneath:
// - load_wav: one hour of stereo 16-bit 44.1 kHz WAV (in the page cache), on a
//   window's thread pool, against reading the file's bytes and one memcpy of
//   the float result into memory already in place;
// - write_wav24: the same hour saved as 24-bit against writing its bytes with
//   write(); both flush to disk and rename into place, as every save does;
// - decode_flac: ten minutes of stereo FLAC against a bare libavcodec loop;
// - decode_mp3_hour: opening an hour of stereo MP3 against a bare libavcodec
//   loop over the same file (the MP3 is made once and kept beside this
//   program);
//   both decoded in turns with their loop, each side's median counting.
// Figures: the threads of the load, and its peak memory over the float audio
// it makes; the same peak for a project whose take is that hour; the load of
// the hour in every page-fault regime this process can choose (the system's
// transparent huge page mode, and "never" by turning them off for the
// process) on pools of 2, 4 and 8 threads, each against the base:
// "load_wav_<regime>_<threads>t".
// The first load of a process pays for the kernel finding fresh huge pages,
// so the load runs a fixed number of times and the mean counts them all.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "io/audio_decoder.h"
#include "io/audio_loader.h"
#include "io/wav_writer.h"
#include "project/project_file.h"
#include "ratio_main.h"

extern char** environ;

namespace {

using korvane::ChannelBuffers;

constexpr uint32_t kRate = 44100;
constexpr std::size_t kHourFrames = std::size_t{kRate} * 3600;

// A signal FLAC cannot shrink to nothing: two tones and some noise.
ChannelBuffers make_audio(std::size_t frames) {
  ChannelBuffers ch(2, std::vector<float>(frames));
  uint32_t noise = 12345;
  std::vector<float>& left = ch.write(0);
  std::vector<float>& right = ch.write(1);
  for (std::size_t i = 0; i < frames; ++i) {
    noise = noise * 1664525u + 1013904223u;
    float n = static_cast<float>(noise >> 8) / 16777216.0f - 0.5f;
    float t = static_cast<float>(i % kRate) / kRate;
    left[i] = 0.4f * std::sin(6.2831853f * 220.0f * t) + 0.1f * n;
    right[i] = 0.4f * std::sin(6.2831853f * 330.0f * t) - 0.1f * n;
  }
  return ch;
}

// Runs ffmpeg quietly with `args`; true when it succeeded.
bool run_ffmpeg(const std::vector<std::string>& args) {
  std::vector<std::string> all = {"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-y"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (::posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// An hour of stereo MP3 (a tone on each side and some noise, 128 kbit/s),
// kept beside this program once made: a minute is encoded and its frames
// repeated sixty times, which takes seconds instead of encoding an hour.
std::string hour_mp3() {
  const std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  const std::string hour = (folder / "bench_io_hour.mp3").string();
  if (std::filesystem::exists(hour)) return hour;
  const std::string minute = (folder / "bench_io_minute.mp3").string();
  const std::string part = hour + ".part.mp3";
  const bool made =
      run_ffmpeg({"-f", "lavfi", "-i", "sine=f=220:d=60:r=44100", "-f", "lavfi", "-i", "anoisesrc=d=60:a=0.05:r=44100",
                  "-filter_complex", "[0][1]amerge=inputs=2", "-c:a", "libmp3lame", "-b:a", "128k", minute}) &&
      run_ffmpeg({"-stream_loop", "59", "-i", minute, "-c", "copy", part});
  std::error_code ec;
  if (made) std::filesystem::rename(part, hour, ec);
  std::filesystem::remove(minute, ec);
  return hour;
}

struct Files {
  std::string dir;
  std::string hour_wav, out_wav, out_base, flac, mp3, project;
  ChannelBuffers hour;

  Files() {
    char tmpl[] = "/tmp/korvane-bench-io-XXXXXX";
    dir = ::mkdtemp(tmpl);
    hour_wav = dir + "/hour.wav";
    out_wav = dir + "/out24.wav";
    out_base = dir + "/out.raw";
    flac = dir + "/ten.flac";
    project = dir + "/project/hour.korv";
    hour = make_audio(kHourFrames);
    if (auto err = korvane::write_wav(hour_wav, kRate, hour, 16, false)) std::fprintf(stderr, "%s\n", err->c_str());
    {
      // The same hour as a project's only take, stored 16-bit.
      korvane::ProjectSave save;
      auto doc = std::make_shared<korvane::SampleDoc>(korvane::new_sample_doc());
      doc->rate = kRate;
      doc->depth = korvane::SampleDepth::Int16;
      doc->channels = hour;
      save.current = {1, doc};
      save.take_counter = 1;
      if (auto err = korvane::write_project(project, save).failed) std::fprintf(stderr, "%s\n", err->c_str());
    }
    // Ten minutes of the same audio as FLAC, made by ffmpeg.
    run_ffmpeg({"-t", "600", "-i", hour_wav, "-c:a", "flac", flac});
    mp3 = hour_mp3();
    // Start every run from files on disk and in the page cache, with no
    // write-back still going on.
    ::sync();
    std::string take = dir + "/project/Audio Files/Take 1.wav";
    for (const std::string* path : {&hour_wav, &flac, &mp3, &take}) {
      std::vector<char> buf(1 << 20);
      int fd = ::open(path->c_str(), O_RDONLY);
      while (::read(fd, buf.data(), buf.size()) > 0) {
      }
      ::close(fd);
    }
  }
  ~Files() { std::filesystem::remove_all(dir); }
};

Files& files() {
  static Files f;
  return f;
}

// The pool a window makes: as many threads as cores, at most 8.
korvane::ThreadPool& pool() {
  static korvane::ThreadPool p;
  return p;
}

std::size_t file_size(const std::string& path) { return std::filesystem::file_size(path); }

void load_wav_ours(benchmark::State& state) {
  const std::string& path = files().hour_wav;
  report_figure("load_wav_threads", pool().threads());
  for (auto _ : state) {
    auto doc = korvane::load_audio_file(path, &pool());
    if (!doc) state.SkipWithError(doc.error().c_str());
    benchmark::DoNotOptimize(doc);
  }
}

// The base of a load: the file's bytes read and one memcpy the size of the
// float result (twice the samples' bytes), into memory that is already in
// place, so that it pays for no page faults.
class LoadBase {
 public:
  LoadBase() : path_(files().hour_wav), bytes_(file_size(path_), 1), audio_(kHourFrames * 2, 1.0f) {}
  void run() {
    int fd = ::open(path_.c_str(), O_RDONLY);
    std::size_t got = 0;
    for (ssize_t n; got < bytes_.size() && (n = ::read(fd, bytes_.data() + got, bytes_.size() - got)) > 0;)
      got += static_cast<std::size_t>(n);
    ::close(fd);
    const std::size_t half = audio_.size() * 2;
    std::memcpy(audio_.data(), bytes_.data() + 44, half);
    std::memcpy(reinterpret_cast<uint8_t*>(audio_.data()) + half, bytes_.data() + 44, half);
    benchmark::DoNotOptimize(audio_.data());
  }

 private:
  std::string path_;
  std::vector<uint8_t> bytes_;
  std::vector<float> audio_;
};

void load_wav_base(benchmark::State& state) {
  LoadBase base;
  for (auto _ : state) base.run();
}

// The system's transparent huge page mode ("always", "madvise", "never"),
// "unknown" when it cannot be read.
std::string huge_page_mode() {
  std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto open = text.find('['), close = text.find(']');
  return open != std::string::npos && close > open ? text.substr(open + 1, close - open - 1) : "unknown";
}

template <class F>
double seconds_of(F f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The hour's load in each page-fault regime and on pools of 2, 4 and 8
// threads: the median of runs taken in turns with the base, as a ratio to
// the base's median. The system's mode applies as it is; "never" turns huge
// pages off for this process alone (as a system set to never would), then
// back on.
void load_wav_regimes(benchmark::State& state) {
  const std::string& path = files().hour_wav;
  LoadBase base;
  std::vector<std::pair<std::string, bool>> regimes;
  const std::string mode = huge_page_mode();
  if (mode != "never") regimes.emplace_back(mode, false);
  regimes.emplace_back("never", true);
  constexpr int kRuns = 5;
  for (auto _ : state) {
    for (const auto& [regime, disable] : regimes) {
      if (disable && ::prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0) != 0) continue;
      for (unsigned threads : {2u, 4u, 8u}) {
        korvane::ThreadPool p(threads);
        std::vector<double> ours, bases;
        for (int i = 0; i < kRuns; ++i) {
          ours.push_back(seconds_of([&] {
            auto doc = korvane::load_audio_file(path, &p);
            if (!doc) state.SkipWithError(doc.error().c_str());
            benchmark::DoNotOptimize(doc);
          }));
          bases.push_back(seconds_of([&] { base.run(); }));
        }
        const std::string name = "load_wav_" + regime + "_" + std::to_string(threads) + "t";
        report_figure(name, median(ours) / median(bases));
        report_figure(name + "_ms", median(ours) * 1000);
      }
      if (disable) ::prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0);
    }
  }
}

void write_wav24_ours(benchmark::State& state) {
  Files& f = files();
  for (auto _ : state) {
    if (auto err = korvane::write_wav(f.out_wav, kRate, f.hour, 24, false)) state.SkipWithError(err->c_str());
  }
}

void write_wav24_base(benchmark::State& state) {
  Files& f = files();
  const std::size_t size = 68 + kHourFrames * 6;
  std::vector<uint8_t> bytes(size, 0x5A);
  const std::string tmp = f.out_base + ".tmp";
  for (auto _ : state) {
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (std::size_t at = 0; at < size;) {
      ssize_t n = ::write(fd, bytes.data() + at, std::min<std::size_t>(size - at, 1 << 20));
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    ::fsync(fd);
    ::close(fd);
    ::rename(tmp.c_str(), f.out_base.c_str());
  }
}

// Opens, demuxes and decodes every packet of `path`'s best audio track, and
// converts nothing: FFmpeg's own decoding loop. False when it cannot start.
bool bare_decode(const std::string& path) {
  AVFormatContext* fmt = nullptr;
  if (avformat_open_input(&fmt, path.c_str(), nullptr, nullptr) < 0) return false;
  avformat_find_stream_info(fmt, nullptr);
  const AVCodec* codec = nullptr;
  int track = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  if (track < 0) {
    avformat_close_input(&fmt);
    return false;
  }
  AVCodecContext* dec = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(dec, fmt->streams[track]->codecpar);
  avcodec_open2(dec, codec, nullptr);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  int64_t samples = 0;
  while (av_read_frame(fmt, pkt) >= 0) {
    if (pkt->stream_index == track && avcodec_send_packet(dec, pkt) >= 0) {
      while (avcodec_receive_frame(dec, frame) >= 0) samples += frame->nb_samples;
    }
    av_packet_unref(pkt);
  }
  benchmark::DoNotOptimize(samples);
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&dec);
  avformat_close_input(&fmt);
  return true;
}

// Our decoding of a file and the bare loop over it, in turns: a shared
// machine's speed swings by tens of percent from one second to the next, and
// measured in turns it falls on both alike. Each side reports its median
// (negative when something failed); the first turn only settles.
struct DecodeTurns {
  double ours = -1, base = -1;
  std::string error;
};

DecodeTurns decode_in_turns(const std::string& path, int turns, bool whole_open) {
  std::vector<double> ours, base;
  for (int turn = 0; turn <= turns; ++turn) {
    // The audio is freed after the timing: an open hands it to the window.
    std::optional<korvane::Result<korvane::SampleDoc>> opened;
    std::optional<korvane::Result<korvane::DecodedAudio>> decoded_audio;
    const double o = seconds_of([&] {
      if (whole_open)
        opened.emplace(korvane::load_audio_file(path, &pool()));
      else
        decoded_audio.emplace(korvane::decode_audio_file(path));
    });
    std::string error;
    if (opened && !*opened) error = opened->error();
    if (decoded_audio && !*decoded_audio) error = decoded_audio->error();
    opened.reset();
    decoded_audio.reset();
    if (!error.empty()) return {-1, -1, error};
    bool decoded = false;
    const double b = seconds_of([&] { decoded = bare_decode(path); });
    if (!decoded) return {-1, -1, "cannot decode " + path + " (is ffmpeg with libmp3lame installed?)"};
    if (turn == 0) continue;
    ours.push_back(o);
    base.push_back(b);
  }
  return {median(ours), median(base), {}};
}

const DecodeTurns& flac_turns() {
  static const DecodeTurns t = decode_in_turns(files().flac, 8, false);
  return t;
}
// The whole open of the hour, as the window opens a file.
const DecodeTurns& mp3_turns() {
  static const DecodeTurns t = decode_in_turns(files().mp3, 5, true);
  return t;
}

void report_turn(benchmark::State& state, const DecodeTurns& t, bool ours) {
  if (!t.error.empty()) {
    state.SkipWithError(t.error.c_str());
    return;
  }
  for (auto _ : state) state.SetIterationTime(ours ? t.ours : t.base);
}

void decode_flac_ours(benchmark::State& state) { report_turn(state, flac_turns(), true); }
void decode_flac_base(benchmark::State& state) { report_turn(state, flac_turns(), false); }
void decode_mp3_hour_ours(benchmark::State& state) { report_turn(state, mp3_turns(), true); }
void decode_mp3_hour_base(benchmark::State& state) { report_turn(state, mp3_turns(), false); }

long status_kb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
  }
  return -1;
}

// Peak resident memory while `load` reads the hour, over the float audio it
// gives: "{name}_peak_mb", "{name}_float_audio_mb" and the ratio to 1.1 times
// the audio plus 150 MB (at most 1 is the goal).
template <class Load>
void report_peak_memory(benchmark::State& state, const std::string& name, Load load) {
  for (auto _ : state) {
    std::ofstream("/proc/self/clear_refs") << "5";  // restart the high-water mark
    long before = status_kb("VmRSS:");
    {
      auto loaded = load();
      if (!loaded) state.SkipWithError(loaded.error().c_str());
      benchmark::DoNotOptimize(loaded);
      long peak = status_kb("VmHWM:");
      double audio_mb = static_cast<double>(kHourFrames * 2 * sizeof(float)) / 1e6;
      double grown_mb = static_cast<double>(peak - before) * 1024 / 1e6;
      report_figure(name + "_peak_mb", grown_mb);
      report_figure(name + "_float_audio_mb", audio_mb);
      if (name == "load_wav") report_figure("load_wav_peak_over_audio_plus_50mb", grown_mb / (audio_mb + 50.0));
      report_figure(name + "_peak_over_1.1_audio_plus_150mb", grown_mb / (1.1 * audio_mb + 150.0));
    }
  }
}

void load_wav_peak_memory(benchmark::State& state) {
  const std::string& path = files().hour_wav;  // made before the measuring starts
  report_peak_memory(state, "load_wav", [&] { return korvane::load_audio_file(path, &pool()); });
}

// Opening the project whose one take is the hour: the take is read straight
// into its samples.
void load_project_peak_memory(benchmark::State& state) {
  const std::string& path = files().project;
  report_peak_memory(state, "load_project_take", [&] {
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return korvane::load_project(
        path, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()), &pool());
  });
}

}  // namespace

BENCHMARK(load_wav_ours)->Name("load_wav/ours")->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(load_wav_base)->Name("load_wav/base")->Unit(benchmark::kMillisecond)->Iterations(6);
BENCHMARK(load_wav_regimes)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(load_wav_peak_memory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(load_project_peak_memory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(write_wav24_ours)->Name("write_wav24/ours")->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(write_wav24_base)->Name("write_wav24/base")->Unit(benchmark::kMillisecond)->MinTime(3);
#define KORVANE_TURNS(fn, name) \
  BENCHMARK(fn)->Name(name)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond)
KORVANE_TURNS(decode_flac_ours, "decode_flac/ours");
KORVANE_TURNS(decode_flac_base, "decode_flac/base");
KORVANE_TURNS(decode_mp3_hour_ours, "decode_mp3_hour/ours");
KORVANE_TURNS(decode_mp3_hour_base, "decode_mp3_hour/base");
