// Every writer that goes through a temporary, with things planted at every
// name it could choose for it: a link to a file outside the folder, a FIFO
// (opened for writing it would wait for a reader for ever), a folder. The
// outside file stays as it was, nothing waits, and the write is made.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "io/atomic_file.h"
#include "io/io_test_support.h"
#include "io/region_export.h"
#include "io/wav_writer.h"
#include "prefs/prefs_apply.h"
#include "project/recent_files.h"
#include "project/side_file.h"
#include "project_saves.h"
#include "takes/take_export.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::TempDir;
using test::write_text;

enum class Planted { Link, Fifo, Folder };

void plant(const fs::path& at, Planted kind, const fs::path& outside) {
  switch (kind) {
    case Planted::Link: fs::create_symlink(outside, at); break;
    case Planted::Fifo: ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); break;
    case Planted::Folder: fs::create_directory(at); break;
  }
}

// The names the next temporaries of this process take, of every kind (those
// marked as the sample's, its markers file's and the project's in `folder`
// too), and the fixed names earlier versions wrote through.
std::vector<std::string> names_a_writer_could_choose(const fs::path& folder, const std::string& stem) {
  std::vector<std::string> names = {stem + ".kor.tmp", stem + ".korvane.tmp", stem + ".korvane.journal.tmp-1",
                                    "Take 1.wav.korvane.tmp", "Take 2.wav.korvane.tmp"};
  const std::string prefixes[] = {std::string(kTempPrefix), std::string(kSaveTempPrefix),
                                  marked_temp_prefix(kTempPrefix, (folder / (stem + ".wav")).string()),
                                  marked_temp_prefix(kTempPrefix, (folder / (stem + ".kor")).string()),
                                  marked_temp_prefix(kSaveTempPrefix, (folder / (stem + ".korv")).string())};
  for (unsigned k = 0; k < 8; ++k)
    for (const std::string& prefix : prefixes) names.push_back(temp_file_name(prefix, next_temp_number() + k));
  return names;
}

struct Writer {
  const char* name;
  // Writes into the folder; the files it must have made there.
  std::function<std::optional<std::string>(const fs::path&)> write;
  std::vector<std::string> made;
};

SampleDoc doc_with_regions() {
  SampleDoc doc = *test::make_test_doc(1000, 44100, "song");
  Marker a;
  a.pos = 0;
  a.end = 100;
  a.name = "Kick";
  doc.markers = {a};
  return doc;
}

TEST(PlantedNames, NoWriterReachesOutsideOrWaits) {
  test::ConfigHome config;
  const std::vector<Writer> writers = {
      {"side file",
       [](const fs::path& d) {
         return write_side_file(d / "song.wav", make_sample_file(*test::make_test_doc(10, 44100, "s"), 120, 4));
       },
       {"song.kor"}},
      {"sample",
       [](const fs::path& d) { return write_wav((d / "song.wav").string(), 44100, {{0.5f}}, 16, false); },
       {"song.wav"}},
      {"project and takes",
       [](const fs::path& d) { return write_project((d / "song.korv").string(), test::project_of({{1, 10}, {2, 20}}, "p")).failed; },
       {"song.korv", "Audio Files/Take 1.wav", "Audio Files/Take 2.wav"}},
      {"take export",
       [](const fs::path& d) -> std::optional<std::string> {
         auto r = export_takes_to_folder({{1, test::make_test_doc(10, 44100, "song")}}, d);
         if (r.failure) return r.failure->second;
         return std::nullopt;
       },
       {"song - Take 1.wav"}},
      {"region export",
       [](const fs::path& d) -> std::optional<std::string> {
         const RegionExport r = export_regions_to_folder(doc_with_regions(), d.string(), false);
         if (!r.ok()) return r.error;
         return std::nullopt;
       },
       {"Kick.wav"}},
      {"preferences",
       [](const fs::path& d) -> std::optional<std::string> {
         return store_prefs_text("{}", d / "prefs.json");
       },
       {"prefs.json"}},
      {"recent files",
       [](const fs::path& d) {
         write_recent_files({"/a.wav"}, d / "recent.txt");
         return std::nullopt;
       },
       {"recent.txt"}},
  };
  for (Planted kind : {Planted::Link, Planted::Fifo, Planted::Folder}) {
    for (const Writer& w : writers) {
      SCOPED_TRACE(std::string(w.name) + " with a planted " +
                   (kind == Planted::Link ? "link" : kind == Planted::Fifo ? "FIFO" : "folder"));
      TempDir dir, elsewhere;
      const fs::path folder = dir.path();
      const fs::path outside = elsewhere.file("notes.txt");
      write_text(outside, "keep me");
      fs::create_directory(folder / "Audio Files");
      for (const std::string& name : names_a_writer_could_choose(folder, "song")) {
        plant(folder / name, kind, outside);
        plant(folder / "Audio Files" / name, kind, outside);
      }
      const auto err = w.write(folder);
      EXPECT_FALSE(err) << *err;
      for (const std::string& f : w.made) EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder / f))) << f;
      EXPECT_EQ(read_text(outside), "keep me");
      EXPECT_EQ(elsewhere.list(), std::vector<std::string>{"notes.txt"});
    }
  }
}

// Something planted where the file itself goes: a link there is replaced
// rather than written through; a FIFO or a folder stays, and the write says
// why.
TEST(PlantedNames, AtTheTargetALinkIsReplacedAndAnythingElseRefused) {
  for (Planted kind : {Planted::Link, Planted::Fifo, Planted::Folder}) {
    SCOPED_TRACE(static_cast<int>(kind));
    TempDir dir, elsewhere;
    const fs::path outside = elsewhere.file("notes.txt");
    write_text(outside, "keep me");
    const fs::path wav = dir.file("song.wav");
    plant(dir.file("song.kor"), kind, outside);
    plant(dir.file("song.korv"), kind, outside);
    const auto side = write_side_file(wav, make_sample_file(*test::make_test_doc(10, 44100, "s"), 120, 4));
    const auto project = write_project(dir.file("song.korv"), test::project_of({{1, 10}}, "p")).failed;
    EXPECT_EQ(read_text(outside), "keep me");
    if (kind == Planted::Link) {
      EXPECT_FALSE(side) << *side;
      EXPECT_FALSE(project) << *project;
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.file("song.kor"))));
    } else {
      const std::string why = kind == Planted::Fifo ? "Not a regular file" : system_error_text(EISDIR);
      EXPECT_EQ(side, why);
      EXPECT_EQ(project, dir.file("song.korv") + ": " + why);
    }
  }
}

}  // namespace
}  // namespace korvane
