#include "io/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "io/io_test_support.h"

namespace korvane {
namespace {

using test::TempDir;

std::string text_of(const std::string& path) {
  auto b = test::read_bytes(path);
  return {b.begin(), b.end()};
}

TEST(AtomicFile, TargetChangesOnlyOnCommit) {
  TempDir dir;
  std::string target = dir.file("prefs.json");
  ASSERT_FALSE(write_file_atomically(target, "old"));
  AtomicFile file;
  ASSERT_FALSE(file.open(target));
  ASSERT_FALSE(file.write("new contents"));
  EXPECT_EQ(text_of(target), "old");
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
    AtomicFile file;
    ASSERT_FALSE(file.open(target));
    ASSERT_FALSE(file.write("half"));
  }
  EXPECT_EQ(text_of(target), "old");
  EXPECT_EQ(dir.list(), std::vector<std::string>{"song.wav"});
}

TEST(AtomicFile, NamedTemporaryAndKeptPermissions) {
  TempDir dir;
  std::string target = dir.file("song.kor");
  ASSERT_FALSE(write_file_atomically(target, "old"));
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  AtomicFile file;
  ASSERT_FALSE(file.open(target, dir.file("song.kor.tmp")));
  EXPECT_EQ(file.temp_path(), dir.file("song.kor.tmp"));
  ASSERT_FALSE(file.write("new"));
  ASSERT_FALSE(file.commit());
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(dir.list(), std::vector<std::string>{"song.kor"});
}

TEST(AtomicFile, FailuresGiveTheSystemText) {
  TempDir dir;
  AtomicFile file;
  auto err = file.open(dir.file("missing/x"));
  ASSERT_TRUE(err);
  EXPECT_EQ(*err, std::strerror(ENOENT));
  // Renaming over a folder fails; the folder stays and the temp goes.
  std::string folder = dir.file("taken");
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  err = write_file_atomically(folder, "x");
  ASSERT_TRUE(err);
  EXPECT_EQ(*err, std::strerror(EISDIR));
  EXPECT_EQ(dir.list(), std::vector<std::string>{"taken"});
}

}  // namespace
}  // namespace korvane
