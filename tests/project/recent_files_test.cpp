// The recent-files list and its file, and the settings folder it lives in.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "platform/folders.h"
#include "project/recent_files.h"
#include "project_test_support.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::TempDir;
using test::write_text;

class RecentFilesTest : public ::testing::Test {
 protected:
  // Creates a file and returns its path.
  std::string existing(const std::string& name) {
    test::write_bytes(files.file(name), {1});
    return files.file(name);
  }
  fs::path list_file() const { return fs::path(config.path()) / "korvane" / "recent.txt"; }

  TempDir files;
  TempDir config;
};

TEST_F(RecentFilesTest, AddingMovesToTheFrontAndKeepsTen) {
  RecentFiles list;
  for (int i = 0; i < 5; ++i) add_recent_file(list, "/s/" + std::to_string(i), list_file());
  add_recent_file(list, "/s/2", list_file());
  EXPECT_EQ(list, (RecentFiles{"/s/2", "/s/4", "/s/3", "/s/1", "/s/0"}));
  for (int i = 5; i < 11; ++i) add_recent_file(list, "/s/" + std::to_string(i), list_file());
  ASSERT_EQ(list.size(), 10u);
  EXPECT_EQ(list.front(), "/s/10");
  EXPECT_EQ(list.back(), "/s/1");
  std::string text = read_text(list_file().string());
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 9);
  EXPECT_NE(text.back(), '\n');
  EXPECT_EQ(text.substr(0, 12), "/s/10\n/s/9\n/");
}

TEST_F(RecentFilesTest, EqualPathsCountOnce) {
  RecentFiles list = {"/songs//a.wav", "/Songs/a.wav"};
  add_recent_file(list, "/songs/a.wav", std::nullopt);
  EXPECT_EQ(list, (RecentFiles{"/songs/a.wav", "/Songs/a.wav"}));
  EXPECT_FALSE(fs::exists(list_file()));  // no file known: the list still changes
}

// Names a line cannot hold come back whole after a restart, and cost no
// other entry; the rest stay plain lines.
TEST_F(RecentFilesTest, NamesALineCannotHoldComeBack) {
  const std::vector<std::string> names = {"plain.wav", "two\nlines.wav", "ends in return\r", "\r\n.wav",
                                          "bad \xff\xfe.wav", "100% sure.wav"};
  RecentFiles list;
  for (const std::string& name : names) add_recent_file(list, existing(name), list_file());
  // A relative name that starts as a URI does would read as one: it is
  // escaped too ("file:" is a folder, "x" a file in it).
  fs::create_directory(files.file("file:"));
  existing("file:/x");
  const fs::path was = fs::current_path();
  fs::current_path(files.path());
  add_recent_file(list, "file://x", list_file());

  const std::string text = read_text(list_file().string());
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(list.size()) - 1) << text;
  EXPECT_TRUE(text.ends_with("\n" + files.file("plain.wav"))) << text;
  EXPECT_NE(text.find("/100% sure.wav\n"), std::string::npos) << text;
  EXPECT_NE(text.find("two%0Alines.wav"), std::string::npos) << text;
  EXPECT_NE(text.find("bad%20%FF%FE.wav"), std::string::npos) << text;
  EXPECT_EQ(load_recent_files(list_file()), list);
  fs::current_path(was);
  // A damaged escape drops its line alone.
  EXPECT_EQ(read_recent_lines("file:///x%2\n" + files.file("plain.wav") + "\nfile:///x%zz"),
            RecentFiles{files.file("plain.wav")});
}

// A FIFO, a device or a folder at the list's path: an empty list at once,
// never a wait or a read without end.
TEST_F(RecentFilesTest, OnlyARegularFileIsRead) {
  fs::create_directories(list_file().parent_path());
  const std::string path = list_file().string();
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  EXPECT_TRUE(load_recent_files(list_file()).empty());
  fs::remove(list_file());
  fs::create_symlink("/dev/zero", list_file());
  EXPECT_TRUE(load_recent_files(list_file()).empty());
  fs::remove(list_file());
  fs::create_directory(list_file());
  EXPECT_TRUE(load_recent_files(list_file()).empty());
  fs::remove(list_file());
  // Far more than ten names could fill is not read either.
  write_text(path, existing("a") + "\n" + std::string(2 << 20, 'x'));
  EXPECT_TRUE(load_recent_files(list_file()).empty());
}

TEST_F(RecentFilesTest, ReadingLines) {
  const std::string a = existing("a"), b = existing("b"), c = existing("c");
  EXPECT_EQ(read_recent_lines(a + "\r\n" + b + "\r\n" + c), (RecentFiles{a, b, c}));
  EXPECT_EQ(read_recent_lines(a + "\r\n" + b + "\r\n" + c + "\r"), (RecentFiles{a, b}));
  EXPECT_EQ(read_recent_lines(files.file("gone") + "\n" + a + "\n\n" + b + "\n"), (RecentFiles{a, b}));
  EXPECT_EQ(read_recent_lines(a + "\n" + a), (RecentFiles{a, a}));
  EXPECT_EQ(read_recent_lines(files.path()), RecentFiles{files.path()});  // folders count too
  // One line that is not UTF-8 drops only itself.
  EXPECT_EQ(read_recent_lines(a + "\n/x/\xff\xfe\n" + b), (RecentFiles{a, b}));
  std::string twelve;
  RecentFiles first_ten;
  for (int i = 0; i < 12; ++i) {
    std::string p = existing("f" + std::to_string(i));
    twelve += p + "\n";
    if (i < 10) first_ten.push_back(p);
  }
  EXPECT_EQ(read_recent_lines(twelve), first_ten);
}

TEST_F(RecentFilesTest, FirstEntryCreatesTheFolder) {
  RecentFiles list;
  add_recent_file(list, existing("a"), list_file());
  EXPECT_EQ(load_recent_files(list_file()), RecentFiles{files.file("a")});
  EXPECT_TRUE(load_recent_files(std::nullopt).empty());
  EXPECT_TRUE(load_recent_files(fs::path(config.file("none.txt"))).empty());
}

TEST(ConfigFolder, FromTheEnvironment) {
  EXPECT_EQ(config_folder_from("/cfg", "/home/u"), fs::path("/cfg/korvane"));
  EXPECT_EQ(config_folder_from(nullptr, "/home/u"), fs::path("/home/u/.config/korvane"));
  EXPECT_EQ(config_folder_from("relative", "/home/u"), fs::path("/home/u/.config/korvane"));
  EXPECT_EQ(config_folder_from("", nullptr), std::nullopt);
  test::ConfigHome home;
  EXPECT_EQ(recent_files_path()->filename(), "recent.txt");
}

}  // namespace
}  // namespace korvane
