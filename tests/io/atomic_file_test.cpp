/*
 * Checks the atomic file writer. Contents go to a numbered temporary beside the target and replace
 * the target only on commit. Abandoned or failed writes leave no temporary, and permissions are
 * kept. Names planted where temporaries would go are never opened, and only a regular file or
 * nothing is replaced. The tests also check the clearing of leftover temporaries whose marked name
 * carries the id of a process that has ended.
 */
#include "io/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "io/io_test_support.h"

namespace korvane {
namespace {

using test::TempDir;

// Reads the whole file so that its contents can be compared as text.
std::string text_of(const std::string& path) {
  auto b = test::read_bytes(path);
  return {b.begin(), b.end()};
}

// The id of a process that has ended.
pid_t ended_process() {
  // The child exits at once, and waiting reaps it, so the returned id belongs to no running
  // process at this point.
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

// What a killed write of a file left is cleared at the next one; the
// temporaries of running processes, of other files, unmarked names, links
// and folders stay.
TEST(AtomicFile, LeftoversOfKilledWritesOfTheSameFileAreCleared) {
  TempDir dir;
  const std::string target = dir.file("song.wav");
  const std::string own = marked_temp_prefix(kTempPrefix, target);
  const std::string dead = std::to_string(ended_process());
  // Leftover names are the file's mark, then a process id, a dash and a number. Only these, with
  // an ended id, are to be removed.
  const std::string gone[] = {own + dead + "-1", own + dead + "-17"};
  // Each kept name fails one condition: a live parent or own id, another file's mark, the unmarked
  // prefix, no number, a non-numeric id, or the target itself.
  const std::string kept[] = {own + std::to_string(::getppid()) + "-1",
                              own + std::to_string(::getpid()) + "-1",
                              marked_temp_prefix(kTempPrefix, dir.file("other.wav")) + dead + "-1",
                              std::string(kTempPrefix) + dead + "-1",
                              own + dead,
                              own + "x-1",
                              "song.wav"};
  // The writer returns an error only on failure, so empty means the file was written.
  for (const std::string& f : gone) ASSERT_FALSE(write_file_atomically(dir.file(f), "left"));
  for (const std::string& f : kept) ASSERT_FALSE(write_file_atomically(dir.file(f), "keep"));
  // A link and a folder under leftover names must survive, because only regular files are cleared.
  ASSERT_EQ(::symlink(dir.file("song.wav").c_str(), dir.file(own + dead + "-2").c_str()), 0);
  ASSERT_EQ(::mkdir(dir.file(own + dead + "-3").c_str(), 0700), 0);

  remove_dead_temps(kTempPrefix, target);
  for (const std::string& f : gone) EXPECT_FALSE(std::filesystem::exists(dir.file(f))) << f;
  for (const std::string& f : kept) EXPECT_EQ(text_of(dir.file(f)), "keep") << f;
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file(own + dead + "-2")));
  EXPECT_TRUE(std::filesystem::is_directory(dir.file(own + dead + "-3")));
  // Marks stay short, and tell the file's absolute place.
  EXPECT_EQ(own.size(), kTempPrefix.size() + 13);
  // A relative and an absolute spelling of one file give the same mark.
  EXPECT_EQ(marked_temp_prefix(kTempPrefix, "song.wav"),
            marked_temp_prefix(kTempPrefix, std::filesystem::absolute("song.wav").string()));
}

TEST(AtomicFile, TargetChangesOnlyOnCommit) {
  TempDir dir;
  std::string target = dir.file("prefs.json");
  ASSERT_FALSE(write_file_atomically(target, "old"));
  AtomicFile file;
  ASSERT_FALSE(file.open(target));
  ASSERT_FALSE(file.write("new contents"));
  EXPECT_EQ(text_of(target), "old");
  // While writing, the directory holds the unchanged target and one temporary.
  EXPECT_EQ(dir.list().size(), 2u);  // the temporary file sits beside the target
  ASSERT_FALSE(file.commit());
  EXPECT_EQ(text_of(target), "new contents");
  EXPECT_EQ(dir.list(), std::vector<std::string>{"prefs.json"});
}

TEST(AtomicFile, AbandonedWriteLeavesNoTrace) {
  TempDir dir;
  std::string target = dir.file("song.wav");
  ASSERT_FALSE(write_file_atomically(target, "old"));
  {
    // Leaving this scope without commit must remove the temporary and leave the target alone.
    AtomicFile file;
    ASSERT_FALSE(file.open(target));
    ASSERT_FALSE(file.write("half"));
  }
  EXPECT_EQ(text_of(target), "old");
  EXPECT_EQ(dir.list(), std::vector<std::string>{"song.wav"});
}

TEST(AtomicFile, ShortFreshTemporaryAndKeptPermissions) {
  TempDir dir;
  std::string target = dir.file("song.kor");
  ASSERT_FALSE(write_file_atomically(target, "old"));
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  AtomicFile file;
  ASSERT_FALSE(file.open(target));
  // Opening takes the current temporary number and advances the counter, so the temporary is
  // number next_temp_number() - 1.
  EXPECT_EQ(file.temp_path(), dir.file(temp_file_name(kTempPrefix, next_temp_number() - 1)));
  ASSERT_FALSE(file.write("new"));
  ASSERT_FALSE(file.commit());
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(dir.list(), std::vector<std::string>{"song.kor"});
}

// What may lie at a name a writer could choose: a link to a file elsewhere,
// a FIFO (opening it for writing would wait for a reader for ever), a folder.
enum class Planted { Link, Fifo, Folder };

void plant(const std::string& path, Planted kind, const std::string& outside) {
  switch (kind) {
    case Planted::Link: ASSERT_EQ(::symlink(outside.c_str(), path.c_str()), 0); break;
    case Planted::Fifo: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); break;
    case Planted::Folder: ASSERT_EQ(::mkdir(path.c_str(), 0700), 0); break;
  }
}

TEST(AtomicFile, NothingAtATemporaryNameIsOpened) {
  for (Planted kind : {Planted::Link, Planted::Fifo, Planted::Folder}) {
    SCOPED_TRACE(static_cast<int>(kind));
    TempDir dir, elsewhere;
    const std::string outside = elsewhere.file("victim.txt");
    ASSERT_FALSE(write_file_atomically(outside, "keep me"));
    // Fills the next five temporary numbers, so the following write meets planted entries and must
    // pass over them without opening them.
    for (unsigned k = 0; k < 5; ++k) plant(dir.file(temp_file_name(kTempPrefix, next_temp_number() + k)), kind, outside);
    const auto planted = dir.list();
    ASSERT_FALSE(write_file_atomically(dir.file("prefs.json"), "new"));
    EXPECT_EQ(text_of(dir.file("prefs.json")), "new");
    EXPECT_EQ(text_of(outside), "keep me");
    auto now = dir.list();
    std::erase(now, "prefs.json");
    // Apart from the new target, every planted entry is still there unchanged.
    EXPECT_EQ(now, planted);
  }
}

TEST(AtomicFile, OnlyARegularFileOrNothingIsReplaced) {
  TempDir dir, elsewhere;
  const std::string outside = elsewhere.file("victim.txt");
  ASSERT_FALSE(write_file_atomically(outside, "keep me"));
  // A link at the target itself is replaced, never written through.
  ASSERT_EQ(::symlink(outside.c_str(), dir.file("linked.kor").c_str()), 0);
  ASSERT_FALSE(write_file_atomically(dir.file("linked.kor"), "new"));
  EXPECT_EQ(text_of(dir.file("linked.kor")), "new");
  EXPECT_EQ(text_of(outside), "keep me");
  // A link to nothing is replaced as well.
  ASSERT_EQ(::symlink(dir.file("nothing").c_str(), dir.file("dangling.kor").c_str()), 0);
  // The link points at nothing, yet the write succeeds and puts a file at the link's name.
  EXPECT_FALSE(write_file_atomically(dir.file("dangling.kor"), "new"));
  // A FIFO stays, and the write says why.
  ASSERT_EQ(::mkfifo(dir.file("pipe.kor").c_str(), 0600), 0);
  auto err = write_file_atomically(dir.file("pipe.kor"), "new");
  ASSERT_TRUE(err);
  EXPECT_EQ(*err, "Not a regular file");
  bool existed = false;
  AtomicFile file;
  // Opening beside a FIFO succeeds. Only commit_new refuses, reporting through `existed` that
  // something is already at the name.
  ASSERT_FALSE(file.open(dir.file("pipe.kor")));
  EXPECT_TRUE(file.commit_new(existed));
  EXPECT_TRUE(existed);
  // The refused commit leaves no temporary behind.
  EXPECT_EQ(dir.list(), (std::vector<std::string>{"dangling.kor", "linked.kor", "pipe.kor"}));
}

TEST(AtomicFile, AKeptTemporaryStaysForItsRename) {
  TempDir dir;
  AtomicFile file;
  // A second prefix is given, so the temporary's name starts with kSaveTempPrefix.
  ASSERT_FALSE(file.open(dir.file("Take 1.wav"), kSaveTempPrefix));
  ASSERT_FALSE(file.write("take"));
  auto kept = file.keep();
  ASSERT_TRUE(kept) << kept.error();
  // After keep, discard must not delete the kept temporary.
  file.discard();
  EXPECT_EQ(text_of(kept.value()), "take");
  // Dropping the directory and its slash leaves the bare file name.
  EXPECT_TRUE(std::string_view(kept.value()).substr(dir.path().size() + 1).starts_with(kSaveTempPrefix));
}

TEST(AtomicFile, FailuresGiveTheSystemText) {
  TempDir dir;
  AtomicFile file;
  // A missing parent folder fails at open, with the system's own text.
  auto err = file.open(dir.file("missing/x"));
  ASSERT_TRUE(err);
  EXPECT_EQ(*err, std::strerror(ENOENT));
  // Renaming over a folder fails; the folder stays and the temp goes.
  std::string folder = dir.file("taken");
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  err = write_file_atomically(folder, "x");
  ASSERT_TRUE(err);
  EXPECT_EQ(*err, std::strerror(EISDIR));
  // The failed rename leaves the folder and takes the temporary away.
  EXPECT_EQ(dir.list(), std::vector<std::string>{"taken"});
}

}  // namespace
}  // namespace korvane
