/*
 * Tests exporting a document's markers as one WAV file each. It covers file names built from
 * region names, the title and trigger notes, the audio and sample depth of each slice, colliding
 * and overlong names, and failures on missing, read-only or full folders. take_doc builds a
 * two-channel 48 kHz document with a known ramp, so a slice's contents show where it began, and
 * region builds a marker with an end and an optional note. One test also checks that every atomic
 * writer's temporary fits beside a target whose name has the longest length.
 */
#include "io/region_export.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "io/atomic_file.h"
#include "io/io_test_support.h"
#include "io/wav_reader.h"
#include "io/wav_writer.h"

namespace korvane {
namespace {

using test::read_bytes;
using test::TempDir;

Marker region(uint64_t pos, uint64_t end, std::string name, std::optional<uint8_t> note = std::nullopt) {
  Marker m;
  m.pos = pos;
  m.end = end;
  m.name = std::move(name);
  m.trigger_note = note;
  return m;
}

// A document titled Take whose samples count up from 0 in steps of 1/1024.
SampleDoc take_doc(std::vector<Marker> markers, uint64_t length = 1000) {
  SampleDoc doc;
  doc.title = "Take";
  doc.rate = 48000;
  doc.channels.assign(2, std::vector<float>(length));
  // Sample i holds i / 1024, so a slice's first sample tells where it started; e.g. Tail begins
  // with 600 / 1024.
  for (uint64_t i = 0; i < length; ++i) doc.channels.write(0)[i] = doc.channels.write(1)[i] = static_cast<float>(i) / 1024.0f;
  doc.markers = std::move(markers);
  return doc;
}

TEST(NoteName, OctavesFromMinusOne) {
  // Octaves count from -1, so note 60 is C4 and note 0 is C-1.
  EXPECT_EQ(note_name(60), "C4");
  EXPECT_EQ(note_name(0), "C-1");
  EXPECT_EQ(note_name(127), "G9");
  EXPECT_EQ(note_name(61), "C#4");
  EXPECT_EQ(note_name(36), "C2");
}

TEST(RegionExport, FileNamesFromNamesTitleAndNotes) {
  // By the expected files, empty and whitespace-only names fall back to the title and a two-digit
  // slice number ("Take 02", "Take 03"), parentheses become underscores, and surrounding spaces
  // are kept.
  SampleDoc doc = take_doc({region(0, 100, "Intro"), region(100, 200, ""), region(200, 300, "   ", 60),
                            region(300, 400, "Kick (2)"), region(400, 500, "Snare", 61), region(500, 600, " Kick ")});
  struct Case {
    bool sampler;
    std::vector<std::string> files;
  } cases[] = {
      {false, {" Kick .wav", "Intro.wav", "Kick _2_.wav", "Snare.wav", "Take 02.wav", "Take 03.wav"}},
      {true, {" Kick .wav", "Intro.wav", "Kick _2_.wav", "Snare C_4.wav", "Take 02.wav", "Take 03 C4.wav"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    RegionExport n = export_regions_to_folder(doc, dir.path(), c.sampler);
    ASSERT_TRUE(n.ok()) << n.error;
    EXPECT_EQ(n.written, 6u);
    EXPECT_EQ(dir.list(), c.files);
  }
}

TEST(RegionExport, CountedNamesAndEmptyTitle) {
  SampleDoc doc = take_doc({});
  for (uint64_t k = 0; k < 100; ++k) doc.markers.push_back(region(k, k + 1, ""));
  // The counter pads to two digits but grows as needed, so slice 100 is "Take 100".
  EXPECT_EQ(region_base_name(doc, doc.markers[99], 100, false), "Take 100");
  doc.title.clear();
  // An empty title leaves only the space and the counter.
  EXPECT_EQ(region_base_name(doc, doc.markers[0], 1, false), " 01");
}

TEST(RegionExport, AudioOfEachSliceAtTheDocumentsDepth) {
  Marker marker;  // a plain marker's slice runs to the next entry
  marker.pos = 10;
  marker.name = "Hit";
  // Hit starts at 10 and runs to Tail at 600, giving 590 samples; Beyond starts past the
  // 1000-sample end, so its file gets a header only.
  SampleDoc doc = take_doc({marker, region(600, 620, "Tail"), region(5000, 6000, "Beyond")});
  struct Case {
    SampleDepth depth;
    size_t header;
    uint16_t bits;
    bool is_float;
  } cases[] = {{SampleDepth::Float32, 68, 32, true}, {SampleDepth::Int16, 44, 16, false}};
  for (const Case& c : cases) {
    doc.depth = c.depth;
    TempDir dir;
    ASSERT_TRUE(export_regions_to_folder(doc, dir.path(), false).ok());
    Result<WavFileAudio> tail = read_wav_file(dir.file("Tail.wav"));
    ASSERT_TRUE(tail.ok()) << tail.error();
    EXPECT_EQ(tail->bits, c.bits);
    EXPECT_EQ(tail->is_float, c.is_float);
    EXPECT_EQ(tail->audio.rate, 48000u);
    ASSERT_EQ(tail->audio.channels.size(), 2u);
    ASSERT_EQ(tail->audio.channels[1].size(), 20u);
    // The tolerance of 1/32768 allows for 16-bit quantisation.
    EXPECT_NEAR(tail->audio.channels[1][0], 600.0f / 1024.0f, 1.0 / 32768);
    EXPECT_EQ(read_bytes(dir.file("Beyond.wav")).size(), c.header);  // a header and no samples
    Result<WavFileAudio> hit = read_wav_file(dir.file("Hit.wav"));
    ASSERT_TRUE(hit.ok());
    EXPECT_EQ(hit->audio.channels[0].size(), 590u);
  }
}

// Slices that end up with one file name each keep their own file, and the
// count says how many files there are.
TEST(RegionExport, CollidingNamesAreAllWritten) {
  // The second "Kick" collides and becomes "Kick 2", which pushes the real "Kick 2" on to "Kick 2
  // 2"; "Kick?" becomes "Kick_". The sizes checked below (10, 20, 30) show which slice got each
  // name.
  SampleDoc doc = take_doc({region(0, 10, "Kick"), region(10, 30, "Kick"), region(30, 60, "Kick 2"),
                            region(60, 100, "Kick?")});
  TempDir dir;
  RegionExport n = export_regions_to_folder(doc, dir.path(), false);
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(n.written, 4u);
  std::vector<std::string> files = dir.list();
  EXPECT_EQ(files, (std::vector<std::string>{"Kick 2 2.wav", "Kick 2.wav", "Kick.wav", "Kick_.wav"}));
  EXPECT_EQ(read_wav_file(dir.file("Kick.wav"))->audio.channels[0].size(), 10u);
  EXPECT_EQ(read_wav_file(dir.file("Kick 2.wav"))->audio.channels[0].size(), 20u);
  EXPECT_EQ(read_wav_file(dir.file("Kick 2 2.wav"))->audio.channels[0].size(), 30u);
}

// A name of `bytes` bytes (or one letter less) in one script.
std::string long_name(std::string_view letter, size_t bytes) {
  std::string name;
  while (name.size() + letter.size() <= bytes) name += letter;
  return name;
}

// Regions named as long as a file name may be, and longer (shortened to
// fit), are all written: the temporaries never take the target's name
// plus a suffix.
TEST(RegionExport, LongNamesInAnyScriptAreAllWritten) {
  // The first two letters take three bytes each in UTF-8 and "x" takes one, so names fall on and
  // off letter boundaries.
  for (std::string_view letter : {"ท", "क", "x"}) {
    SCOPED_TRACE(std::string(letter));
    std::vector<Marker> regions;
    // One-sample regions with names of 240 to 255 bytes, plus one 1500-byte name that has to be
    // shortened.
    for (size_t bytes = 240; bytes <= 255; ++bytes) regions.push_back(region(bytes - 240, bytes - 239, long_name(letter, bytes)));
    regions.push_back(region(20, 30, long_name(letter, 1500)));
    TempDir dir;
    const RegionExport n = export_regions_to_folder(take_doc(regions), dir.path(), true);
    ASSERT_TRUE(n.ok()) << n.error;
    EXPECT_EQ(n.written, regions.size());
    const std::vector<std::string> files = dir.list();
    EXPECT_EQ(files.size(), regions.size());
    for (const std::string& f : files) {
      // 255 bytes is the usual limit for a single name in a folder.
      EXPECT_LE(f.size(), 255u);
      EXPECT_TRUE(read_wav_file(dir.file(f))) << f;
    }
  }
}

// Every writer of a file through a temporary, for a target whose name is
// the longest a folder takes.
TEST(AtomicFile, TemporariesOfALongestNameFit) {
  TempDir dir;
  // 249 bytes is exactly 83 three-byte letters; adding "xx.wav" makes 255.
  const std::string name = long_name("ท", 249) + "xx.wav";
  ASSERT_EQ(name.size(), 255u);
  const ChannelBuffers audio{{0.5f, -0.5f}};
  bool existed = false;
  const std::vector<std::pair<const char*, std::function<std::optional<std::string>(const std::string&)>>> writers = {
      {"text", [](const std::string& p) { return write_file_atomically(p, "x"); }},
      {"project save", [](const std::string& p) { return write_file_atomically(p, "x", kSaveTempPrefix); }},
      {"wav", [&](const std::string& p) { return write_wav(p, 44100, audio, 16, false); }},
      {"new wav", [&](const std::string& p) { return write_new_wav(p, 44100, audio, 24, false, existed); }},
  };
  for (const auto& [what, write] : writers) {
    SCOPED_TRACE(what);
    const std::string path = dir.file(name);
    ::unlink(path.c_str());
    // Each writer must succeed and leave only the target in the folder, with no temporary behind.
    EXPECT_FALSE(write(path));
    EXPECT_EQ(dir.list(), std::vector<std::string>{name});
  }
  // ~0u is the largest counter, so this bounds the longest temporary name for project saves.
  EXPECT_LE(temp_file_name(kSaveTempPrefix, ~0u).size(), 64u);
}

TEST(RegionExport, NoSlicesWritesNothing) {
  TempDir dir;
  RegionExport n = export_regions_to_folder(take_doc({}), dir.path(), true);
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(n.written, 0u);
  EXPECT_TRUE(dir.list().empty());
}

TEST(RegionExport, UnwritableFolderFailsOnTheFirstSlice) {
  TempDir dir;
  SampleDoc doc = take_doc({region(0, 10, "A"), region(10, 20, "B")});
  // Exporting into a folder that does not exist fails on the first slice, with none written.
  RegionExport n = export_regions_to_folder(doc, dir.file("missing"), false);
  ASSERT_FALSE(n.ok());
  EXPECT_EQ(n.error, system_error_text(ENOENT));
  EXPECT_EQ(region_export_failure_text(n),
            "Could not export the regions: 0 of 2 files were written; A.wav: " + system_error_text(ENOENT));
  if (::geteuid() != 0) {  // root writes anywhere
    // Mode 0500 removes write permission, and it is restored right after so the folder can be
    // cleaned up.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0500), 0);
    n = export_regions_to_folder(doc, dir.path(), false);
    ::chmod(dir.path().c_str(), 0700);
    ASSERT_FALSE(n.ok());
    EXPECT_EQ(n.error, system_error_text(EACCES));
  }
  EXPECT_TRUE(dir.list().empty());
}

// A small filesystem that fills partway (a tmpfs of 256 KiB in a mount
// namespace of a child's own, as root can make one): the export stops at
// the full disk and says so, with how many files were written.
TEST(RegionExport, AFullDiskIsAFailureWithTheCountWritten) {
  std::vector<Marker> regions;
  // Forty regions of 8000 frames each.
  for (uint64_t i = 0; i < 40; ++i) regions.push_back(region(i * 8000, (i + 1) * 8000, "Hit " + std::to_string(i + 1)));
  SampleDoc doc = take_doc(regions, 40 * 8000);
  TempDir dir;
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  // Forking keeps the mount namespace change inside the child, which reports one line through the
  // pipe and leaves with _exit so its copy of TempDir and the test state are never torn down.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(report[0]);
    std::string line = "no mount";
    // Mounts are first made private recursively so the tmpfs does not spread back to the parent;
    // then a 256 KiB tmpfs is mounted over the temporary folder.
    if (::unshare(CLONE_NEWNS) == 0 && ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
        ::mount("none", dir.path().c_str(), "tmpfs", 0, "size=256k") == 0) {
      const RegionExport n = export_regions_to_folder(doc, dir.path(), false);
      line = n.ok() ? "finished" : region_export_failure_text(n);
    }
    (void)!::write(report[1], line.data(), line.size());
    ::_exit(0);
  }
  ::close(report[1]);
  std::string line;
  char buf[512];
  // Reads until end of file, which comes once the child has exited and its end of the pipe is
  // closed.
  for (ssize_t got; (got = ::read(report[0], buf, sizeof buf)) > 0;) line.append(buf, static_cast<size_t>(got));
  ::close(report[0]);
  ::waitpid(child, nullptr, 0);
  // Any failure of unshare or mount leaves the line "no mount", and the test is skipped.
  if (line == "no mount") GTEST_SKIP() << "no private mount namespace here (needs root)";
  // 64,000 bytes of float stereo a file: about four fit.
  EXPECT_THAT(line, testing::MatchesRegex("Could not export the regions: [1-9] of 40 files were written; "
                                          "Hit [0-9]+\\.wav: No space left on device"));
}

}  // namespace
}  // namespace korvane
