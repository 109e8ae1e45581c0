// Loading WAV files on several threads: every sample form gives the values
// of the sample rules bit for bit, whatever the thread count, and a failure
// part-way leaves no part running.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>
#include <thread>

#include "doc/fresh_audio.h"
#include "io/audio_loader.h"
#include "io/io_test_support.h"
#include "io/wav_format.h"
#include "io/wav_reader.h"
#include "io/wav_samples.h"

namespace korvane {
namespace {

using Bytes = std::vector<uint8_t>;

enum class Form { U8, S16, S24, S24In32, S32, F32, F64 };

struct FormInfo {
  const char* name;
  uint16_t tag;
  uint16_t container_bits;
  uint16_t valid_bits;
  bool is_float;
};

FormInfo info(Form f) {
  switch (f) {
    case Form::U8: return {"8-bit", kWavTagPcm, 8, 8, false};
    case Form::S16: return {"16-bit", kWavTagPcm, 16, 16, false};
    case Form::S24: return {"24-bit", kWavTagPcm, 24, 24, false};
    case Form::S24In32: return {"24-bit in 4 bytes", kWavTagExtensible, 32, 24, false};
    case Form::S32: return {"32-bit", kWavTagExtensible, 32, 32, false};
    case Form::F32: return {"32-bit float", kWavTagExtensible, 32, 32, true};
    case Form::F64: return {"64-bit float", kWavTagFloat, 64, 64, true};
  }
  return {};
}

void put16(Bytes& b, uint16_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); }
void put32(Bytes& b, uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); }
void put_tag(Bytes& b, const char* t) { b.insert(b.end(), t, t + 4); }

Bytes header(Form form, uint16_t channels, uint32_t data_bytes) {
  const FormInfo f = info(form);
  const uint16_t align = static_cast<uint16_t>(channels * f.container_bits / 8);
  const bool ext = f.tag == kWavTagExtensible;
  Bytes b;
  put_tag(b, "RIFF");
  put32(b, 0);
  put_tag(b, "WAVE");
  put_tag(b, "fmt ");
  put32(b, ext ? 40 : 16);
  put16(b, f.tag);
  put16(b, channels);
  put32(b, 44100);
  put32(b, 44100u * align);
  put16(b, align);
  put16(b, f.container_bits);
  if (ext) {
    put16(b, 22);
    put16(b, f.valid_bits);
    put32(b, 0);
    const auto& guid = f.is_float ? kWavSubtypeFloat : kWavSubtypePcm;
    b.insert(b.end(), guid.begin(), guid.end());
  }
  put_tag(b, "data");
  put32(b, data_bytes);
  return b;
}

// The value the sample rules give the sample at p, computed here on its own.
float expected_value(Form form, const uint8_t* p) {
  auto int_of = [&](int bytes) {
    uint32_t u = 0;
    for (int k = 0; k < bytes; ++k) u |= uint32_t{p[k]} << (8 * k);
    return static_cast<int32_t>(u << (32 - 8 * bytes)) >> (32 - 8 * bytes);
  };
  switch (form) {
    case Form::U8: return static_cast<float>(int{p[0]} - 128) * std::ldexp(1.0f, -7);
    case Form::S16: return static_cast<float>(int_of(2)) * std::ldexp(1.0f, -15);
    case Form::S24:
    case Form::S24In32: return static_cast<float>(int_of(3)) * std::ldexp(1.0f, -23);
    case Form::S32: return static_cast<float>(int_of(4)) * std::ldexp(1.0f, -31);
    case Form::F32: return std::bit_cast<float>(static_cast<uint32_t>(int_of(4)));
    case Form::F64: {
      double d;
      std::memcpy(&d, p, 8);
      return static_cast<float>(d);
    }
  }
  return 0.0f;
}

// A WAV image of random samples, and the channels loading it must give.
struct Sample {
  Bytes image;
  ChannelBuffers expected;
};

Sample random_wav(Form form, uint16_t channels, uint32_t frames, uint32_t seed) {
  const FormInfo f = info(form);
  const uint32_t size = f.container_bits / 8;
  std::mt19937 rng(seed);
  Bytes data(std::size_t{frames} * channels * size);
  if (form == Form::F64) {
    // Doubles that narrow to finite floats; raw bytes would be mostly NaN.
    std::uniform_real_distribution<double> v(-2.0, 2.0);
    for (std::size_t k = 0; k < data.size(); k += 8) {
      double d = v(rng);
      std::memcpy(&data[k], &d, 8);
    }
  } else {
    for (auto& byte : data) byte = static_cast<uint8_t>(rng());
  }
  Sample s;
  s.image = header(form, channels, static_cast<uint32_t>(data.size()));
  s.image.insert(s.image.end(), data.begin(), data.end());
  // The decoder, which takes 64-bit float files, keeps two channels.
  const uint16_t kept = form == Form::F64 ? std::min<uint16_t>(channels, 2) : channels;
  s.expected.assign(kept, std::vector<float>(frames));
  for (uint32_t i = 0; i < frames; ++i) {
    for (uint16_t c = 0; c < kept; ++c)
      s.expected.write(c)[i] = expected_value(form, &data[(std::size_t{i} * channels + c) * size]);
  }
  return s;
}

// Bit patterns, so that NaN samples compare too.
std::vector<std::vector<uint32_t>> bits_of(const ChannelBuffers& channels) {
  std::vector<std::vector<uint32_t>> out;
  for (const auto& ch : channels) {
    std::vector<uint32_t> b(ch.size());
    std::memcpy(b.data(), ch.data(), ch.size() * sizeof(float));
    out.push_back(std::move(b));
  }
  return out;
}

int thread_count() {
  return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                        std::filesystem::directory_iterator()));
}

TEST(ParallelWavLoad, EverySampleFormGivesTheSameValuesOnOneAndEightThreads) {
  test::TempDir dir;
  ThreadPool one(1), eight(8);
  const Form forms[] = {Form::U8, Form::S16, Form::S24, Form::S24In32, Form::S32, Form::F32, Form::F64};
  uint32_t seed = 1;
  for (Form form : forms) {
    for (uint16_t channels : {1, 2, 6}) {
      // One frame; a length no thread count divides; one that needs several
      // reads on a single thread.
      for (uint32_t frames : {1u, 1001u, 70'001u}) {
        SCOPED_TRACE(std::string(info(form).name) + ", " + std::to_string(channels) + " channels, " +
                     std::to_string(frames) + " frames");
        Sample s = random_wav(form, channels, frames, seed++);
        const std::string path = dir.file("x.wav");
        test::write_bytes(path, s.image);
        for (ThreadPool* pool : {&one, &eight}) {
          Result<SampleDoc> doc = load_audio_file(path, pool);
          ASSERT_TRUE(doc) << doc.error();
          ASSERT_EQ(doc->channels.size(), s.expected.size());
          EXPECT_TRUE(bits_of(doc->channels) == bits_of(s.expected)) << pool->threads() << " threads";
          const bool int16_depth = form == Form::U8 || form == Form::S16;
          EXPECT_EQ(doc->depth, int16_depth ? SampleDepth::Int16 : SampleDepth::Float32);
        }
        if (form != Form::F64) {
          // Images in memory (take files) follow the same rules.
          Result<WavAudio> in_memory = read_wav_bytes(s.image, &eight);
          ASSERT_TRUE(in_memory) << in_memory.error();
          EXPECT_TRUE(bits_of(in_memory->channels) == bits_of(s.expected));
        }
      }
    }
  }
}

// Each block's peaks by the rule, one sample at a time: NaN skipped, a
// block of NaN only (+inf, -inf).
std::vector<PeakBlocks> peaks_of(const ChannelBuffers& channels) {
  std::vector<PeakBlocks> out;
  for (const auto& ch : channels) {
    PeakBlocks blocks;
    for (std::size_t lo = 0; lo < ch.size(); lo += kPeakBlock) {
      ColumnPeak e{INFINITY, -INFINITY};
      for (std::size_t i = lo; i < std::min(ch.size(), lo + kPeakBlock); ++i) {
        if (ch[i] < e.min) e.min = ch[i];
        if (ch[i] > e.max) e.max = ch[i];
      }
      blocks.push_back(e);
    }
    out.push_back(std::move(blocks));
  }
  return out;
}

TEST(ParallelWavLoad, BlockPeaksFoldedWhileReadingAreThoseOfTheSamples) {
  test::TempDir dir;
  ThreadPool one(1), eight(8);
  struct Case {
    Form form;
    uint16_t channels;
    uint32_t frames;
  };
  // Random float bytes hold NaN and infinities. Lengths around a block, one
  // that spreads over eight parts, and 300 channels, whose reads of 218
  // frames end inside blocks.
  const Case cases[] = {{Form::F32, 1, 1},      {Form::S16, 2, 63},      {Form::F32, 2, 64},
                        {Form::S16, 1, 65},     {Form::F32, 2, 70'001},  {Form::S24, 6, 1001},
                        {Form::S16, 2, 300'001}, {Form::F32, 300, 5'001}};
  uint32_t seed = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(info(c.form).name) + ", " + std::to_string(c.channels) + " channels, " +
                 std::to_string(c.frames) + " frames");
    Sample s = random_wav(c.form, c.channels, c.frames, seed++);
    const std::string path = dir.file("peaks.wav");
    test::write_bytes(path, s.image);
    const std::vector<PeakBlocks> want = peaks_of(s.expected);
    for (ThreadPool* pool : {&one, &eight}) {
      AudioFileRead read = read_audio_file(path, pool, true);
      ASSERT_TRUE(read.doc) << read.doc.error();
      EXPECT_TRUE(bits_of(read.doc->channels) == bits_of(s.expected)) << pool->threads() << " threads";
      EXPECT_EQ(read.block_peaks, want) << pool->threads() << " threads";
      // Not asked for: none made.
      EXPECT_TRUE(read_audio_file(path, pool).block_peaks.empty());
    }
  }
  // A source of unknown length makes none either; its summaries are built
  // from the samples later.
  Sample s = random_wav(Form::S16, 2, 1000, 3);
  const std::string fifo = dir.file("pipe.wav");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] { test::write_bytes(fifo, s.image); });
  Result<WavFileAudio> r = read_wav_file(fifo, &eight, {.block_peaks = true});
  writer.join();
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->block_peaks.empty());
}

// Channels of several stretches are sized while other threads convert the
// stretches already sized: the values and peaks are those of the file on
// any pool, one whose workers cannot start included (its caller then runs
// every part, sizing whatever a conversion waits for itself).
TEST(ParallelWavLoad, ChannelsOfSeveralStretchesAreWholeOnAnyPool) {
  test::TempDir dir;
  ThreadPool eight(8), three(3);
  ThreadPool none(8, [](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  });
  uint32_t seed = 90;
  for (uint16_t channels : {1, 2, 5}) {
    SCOPED_TRACE(std::to_string(channels) + " channels");
    Sample s = random_wav(Form::S16, channels, 1'300'001, seed++);
    const std::string path = dir.file("long.wav");
    test::write_bytes(path, s.image);
    const std::vector<PeakBlocks> want = peaks_of(s.expected);
    for (ThreadPool* pool : {&eight, &three, &none}) {
      AudioFileRead read = read_audio_file(path, pool, true);
      ASSERT_TRUE(read.doc) << read.doc.error();
      EXPECT_TRUE(bits_of(read.doc->channels) == bits_of(s.expected)) << pool->threads() << " threads";
      EXPECT_EQ(read.block_peaks, want) << pool->threads() << " threads";
    }
  }
}

TEST(ParallelWavLoad, FileOfUnknownLengthIsReadInOrder) {
  test::TempDir dir;
  Sample s = random_wav(Form::S24, 2, 100'003, 77);
  const std::string path = dir.file("pipe.wav");
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  std::thread writer([&] { test::write_bytes(path, s.image); });
  ThreadPool pool(8);
  Result<WavFileAudio> r = read_wav_file(path, &pool);
  writer.join();
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(bits_of(r->audio.channels) == bits_of(s.expected));
}

TEST(ParallelWavLoad, TruncatedFileIsRefusedAndLeavesNoThreadBehind) {
  test::TempDir dir;
  Sample s = random_wav(Form::S16, 2, 50'000, 5);
  s.image.erase(s.image.end() - 4001, s.image.end());  // data ends before the header's size
  const std::string path = dir.file("cut.wav");
  test::write_bytes(path, s.image);
  ThreadPool pool(8);
  pool.run([](unsigned) {});  // the pool's own workers are up
  const int before = thread_count();
  Result<WavFileAudio> r = read_wav_file(path, &pool);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Failed to read enough bytes.");
  EXPECT_EQ(thread_count(), before);
}

TEST(ParallelWavLoad, ReadFailingPartWayFailsTheWholeLoadAfterEveryPartStopped) {
  const WavDataLayout layout{WavSampleKind::S16, 2, 2, 800'000};
  Bytes data(layout.frames * layout.frame_bytes(), 0x11);
  for (unsigned threads : {1u, 8u}) {
    ThreadPool pool(threads);
    std::atomic<int> reading{0};
    std::atomic<uint64_t> reads{0};
    // The source gives out two thirds of the way in, as a file cut while
    // being read does.
    WavDataReader read = [&](uint64_t offset, std::size_t n, uint8_t*) -> const uint8_t* {
      reading++;
      reads++;
      const uint8_t* p = offset + n <= data.size() * 2 / 3 ? data.data() + offset : nullptr;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      reading--;
      return p;
    };
    ChannelBuffers out;
    EXPECT_FALSE(read_wav_samples(layout, read, out, &pool)) << threads;
    EXPECT_EQ(reading.load(), 0) << "a part still reads after the call";
    const uint64_t at_return = reads.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(reads.load(), at_return);
    // The pool is free again, and a whole source reads in full.
    WavDataReader whole = [&](uint64_t offset, std::size_t, uint8_t*) { return data.data() + offset; };
    ASSERT_TRUE(read_wav_samples(layout, whole, out, &pool));
    EXPECT_EQ(out[1].back(), static_cast<float>(0x1111) / 32768.0f);
  }
}

// A file whose audio the memory the window may use cannot hold is refused
// before any of it is made: past a cgroup's limit the kernel would kill the
// window while it reads.
TEST(ParallelWavLoad, AudioTheMemoryCannotHoldIsRefusedBeforeItIsRead) {
  const WavDataLayout layout{WavSampleKind::S16, 2, 2, 9'000'000};  // 72 MB of samples
  const Bytes data(layout.frames * layout.frame_bytes(), 0x11);
  const WavDataReader read = [&](uint64_t offset, std::size_t, uint8_t*) -> const uint8_t* {
    return data.data() + offset;
  };
  ThreadPool pool(4);
  for (const bool room : {false, true}) {
    SCOPED_TRACE(room);
    set_fresh_room([room] { return std::optional<uint64_t>(room ? uint64_t{1} << 32 : uint64_t{100} << 20); });
    ChannelBuffers out;
    bool refused = false;
    try {
      EXPECT_TRUE(read_wav_samples(layout, read, out, &pool, nullptr, {}));
    } catch (const std::bad_alloc&) {
      refused = true;
    }
    EXPECT_EQ(refused, !room);
    EXPECT_EQ(out.size(), room ? 2u : 0u);
  }
  set_fresh_room({});
}

}  // namespace
}  // namespace korvane
