/*
 * Exercises the update code end to end against a local HTTPS site: the version check, the
 * download, unpacking with tar, and replacing the program and its modules in a temporary install
 * folder. The UpdateSiteTest fixture starts one site for the whole suite. Before each test it
 * writes an old program into bin of a fresh temporary folder, and it builds UpdateSetup values
 * whose runner records each command before running it. publish writes tar archives under the
 * site's downloads folder and returns the UpdateInfo each one would get, with its real digest, so
 * a test can spoil one field at a time. The failure tests compare a full snapshot of the install
 * folder taken before and after each attempt, so they catch any file that was touched.
 */
#include "update/install.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

#include "doc/program_module.h"
#include "update/version_check.h"
#include "update_site.h"
#include "version_marks.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using test::Member;

// The program already installed before each test, marked 1.10.0 so that replacing it shows in the
// bytes.
const std::string kOld = test::marked("old program", "1.10.0");
// The program every good download carries: a shell script marked 1.11.0, the version publish
// records in each UpdateInfo.
const std::string kNew = test::marked("#!/bin/sh\necho new program", "1.11.0");

// Module text marked with the same 1.11.0 as kNew; the failure cases show that modules of any
// other version are refused.
std::string new_module(const std::string& text) { return test::marked(text, "1.11.0"); }

// A download's program with the modules it needs, under `folder`.
std::vector<Member> with_modules(const std::string& folder, const std::string& program) {
  // `folder` is joined as a bare prefix, so callers pass it either empty or ending in a slash.
  std::vector<Member> out = {{folder + "korvane", Member::File, program}};
  // Each entry of kProgramModules becomes a file whose text names that module, so a misplaced
  // module can be told apart by its bytes.
  for (const char* m : kProgramModules) out.push_back({folder + m, Member::File, new_module(std::string(m) + " new")});
  return out;
}

// One HTTPS site for the whole suite: starting it costs a certificate.
class UpdateSiteTest : public ::testing::Test {
 protected:
  // Held through a static raw pointer so every test reuses the same server process and
  // certificate; deleting it in TearDownTestSuite runs the destructor that stops the server.
  static void SetUpTestSuite() { site_ = new test::HttpsSite(); }
  static void TearDownTestSuite() {
    delete site_;
    site_ = nullptr;
  }

  void SetUp() override {
    // If the site failed to start, each test stops here with one clear message instead of with
    // download errors.
    ASSERT_TRUE(site_->running()) << "the test site did not start";
    // bin holds the program as if it were installed; tmp is the temp_folder handed to the update,
    // and the tests later require it to be empty again.
    fs::create_directories(dir.file("bin"));
    fs::create_directories(dir.file("tmp"));
    program = dir.file("bin/korvane");
    test::write_bytes(program, std::vector<uint8_t>(kOld.begin(), kOld.end()));
    // Archive members are stored with mode 0600, so finding 0755 on the new program after an
    // install shows that the archive's mode was not kept.
    fs::permissions(program, fs::perms(0755));
  }

  // Builds an UpdateSetup aimed at `site` that trusts only the suite's self-made certificate and
  // uses this test's own program and work folder.
  UpdateSetup setup(const std::string& site) {
    UpdateSetup s;
    s.site = site;
    s.program = program;
    s.ca_file = site_->ca_file();
    s.temp_folder = dir.file("tmp");
    // Records the program and one telling argument of every command before running it through
    // run_hidden_command, so tests can assert which steps ran and in what order.
    s.run = [this](const std::string& p, const std::vector<std::string>& args, const CommandLimits& limits) {
      // curl's first argument is always "-q": its first request argument says more.
      const std::string first = args.empty() ? "" : args[0] == "-q" ? args.at(9) : args[0];
      // Entries look like "curl -fsSL" or "tar --no-same-owner", and the tests compare against
      // those exact strings.
      ran.push_back(p + (first.empty() ? "" : " " + first));
      return run_hidden_command(p, args, nullptr, limits);
    };
    return s;
  }

  // An archive on the site with these members; its info as version.json
  // would give it.
  std::vector<UpdateInfo> publish(const std::vector<std::pair<std::string, std::vector<Member>>>& archives) {
    fs::create_directories(site_->root() + "/downloads");
    std::vector<std::pair<std::string, std::vector<Member>>> at;
    // The archives go under downloads/ at the site's root, while the UpdateInfo keeps only the
    // bare file name.
    for (const auto& [file, members] : archives) at.push_back({site_->root() + "/downloads/" + file, members});
    // One python3 run writes every archive.
    test::write_tars(at);
    std::vector<UpdateInfo> infos;
    // Each info gets version 1.11.0, the bare archive name, the sha256 of the written file and no
    // notes; callers change fields afterwards to provoke failures.
    for (size_t i = 0; i < at.size(); ++i) infos.push_back({"1.11.0", archives[i].first, test::sha256sum(at[i].first), {}});
    return infos;
  }

  // Sorted names directly inside bin, used to check that no temporary or backup file is left
  // beside the program.
  std::vector<std::string> bin_names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.file("bin"))) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string program_bytes() const {
    auto b = test::read_bytes(program);
    return {b.begin(), b.end()};
  }

  static test::HttpsSite* site_;
  test::TempDir dir;
  std::string program;
  std::vector<std::string> ran;  // program and first argument of every run
};

test::HttpsSite* UpdateSiteTest::site_ = nullptr;

// Returns the message of a Failed state, or a marker text otherwise, so assertions print why the
// expected state was not reached and string checks fail on any state that did not fail.
std::string failure(const UpdateState& s) {
  return s.is<UpdateState::Failed>() ? std::get<UpdateState::Failed>(s.value).message : "(not failed)";
}

TEST_F(UpdateSiteTest, CheckReadsVersionJsonOverHttpsOnly) {
  site_->put("version.json",
             R"({"version": "1.10.1", "files": {"linux": {"file": "k.tar", "sha256": "AA"}}, "notes": ["n"]})");
  UpdateState s = check_for_update(setup(site_->base()));
  ASSERT_TRUE(s.is<UpdateState::Available>()) << failure(s);
  // The published digest "AA" comes back as "aa" and the notes come back as given, so the check
  // lower-cases the digest.
  EXPECT_EQ(std::get<UpdateState::Available>(s.value).info, (UpdateInfo{"1.10.1", "k.tar", "aa", {"n"}}));

  // Plain http, also after a redirect, and a certificate nobody trusts.
  UpdateSetup plain = setup("http://127.0.0.1:" + std::to_string(site_->port()));
  // The message has to mention http, so plain http is refused by name rather than by some
  // unrelated error.
  EXPECT_NE(failure(check_for_update(plain)).find("http"), std::string::npos);
  // The site answers /plain/ paths with a 302 to plain http, so this checks that a redirect cannot
  // downgrade the connection.
  EXPECT_NE(failure(check_for_update(setup(site_->base() + "/plain"))).find("http"), std::string::npos);
  UpdateSetup untrusted = setup(site_->base());
  // Without the suite's CA file, the self-signed certificate has to be refused.
  untrusted.ca_file.reset();
  EXPECT_TRUE(check_for_update(untrusted).is<UpdateState::Failed>());
  // /missing holds no version.json, so the server answers with an error status.
  EXPECT_TRUE(check_for_update(setup(site_->base() + "/missing")).is<UpdateState::Failed>());
}

TEST_F(UpdateSiteTest, InstallPutsTheNewProgramInPlaceAndKeepsTheOld) {
  // Everything sits in a versioned top folder with bin/ below it, so the program is not at the
  // archive's top level.
  UpdateInfo info = publish({{"korvane-1.11.0.tar", {{"korvane-1.11.0", Member::Folder, ""},
                                                     {"korvane-1.11.0/README", Member::File, "read me"},
                                                     {"korvane-1.11.0/bin", Member::Folder, ""},
                                                     {"korvane-1.11.0/bin/korvane", Member::File, kNew},
                                                     {"korvane-1.11.0/bin/libkorvane_decoder.so", Member::File,
                                                      new_module("d")},
                                                     {"korvane-1.11.0/bin/libkorvane_file_dialogs.so", Member::File,
                                                      new_module("f")}}}})[0];
  for (char& c : info.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // As the check hands it over: lower-cased, the version as published.
  info = std::get<UpdateState::Available>(
             read_version_info(R"({"version": "v1.11.0", "files": {"linux": {"file": ")" + info.file +
                               R"(", "sha256": ")" + info.sha256 + R"("}}})")
                 .value)
             .info;
  UpdateState s = download_and_install_update(setup(site_->base()), info);
  ASSERT_TRUE(s.is<UpdateState::Installed>()) << failure(s);
  // The published version string had a leading v, and the expected result has none.
  EXPECT_EQ(std::get<UpdateState::Installed>(s.value).version, "1.11.0") << "as the installed program says it";
  EXPECT_EQ(program_bytes(), kNew);
  struct stat st {};
  ASSERT_EQ(::stat(program.c_str(), &st), 0);
  // Only the permission bits are compared; masking with 07777 drops the file-type bits of st_mode.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  // The replaced program survives as korvane.old beside the new one.
  auto old = test::read_bytes(dir.file("bin/korvane.old"));
  EXPECT_EQ(std::string(old.begin(), old.end()), kOld);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.file("bin"))) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  // Only the program and its backup remain in bin; the README and the modules, which the archive
  // held in its bin, are not copied there.
  EXPECT_EQ(names, (std::vector<std::string>{"korvane", "korvane.old"}));
  names.clear();
  for (const auto& e : fs::directory_iterator(dir.file("lib/korvane"))) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"libkorvane_decoder.so", "libkorvane_file_dialogs.so"}))
      << "the modules went where an installed program loads them";
  EXPECT_TRUE(fs::is_empty(dir.file("tmp"))) << "the work folder is gone";
  // Exactly one download and two tar runs, in this order; the run with --no-same-owner is the one
  // the failure test counts as unpacking.
  EXPECT_EQ(ran, (std::vector<std::string>{"curl -fsSL", "tar --absolute-names", "tar --no-same-owner"}));
}

// An installed program (bin/korvane with lib/korvane beside bin) takes the
// modules of the update with it; one kept beside the program is replaced
// there.
TEST_F(UpdateSiteTest, InstallReplacesTheModulesWithTheProgram) {
  // Starts from an installed layout: the decoder module in lib/korvane and the dialogs module
  // beside the program in bin.
  fs::create_directories(dir.file("lib/korvane"));
  test::write_bytes(dir.file("lib/korvane/libkorvane_decoder.so"), {'o', 'l', 'd'});
  test::write_bytes(dir.file("bin/libkorvane_file_dialogs.so"), {'o', 'l', 'd'});
  // The new release ships every module in lib/korvane, including one the old install did not have.
  const UpdateInfo info = publish({{"korvane-1.11.0.tar",
                                    {{"korvane-1.11.0", Member::Folder, ""},
                                     {"korvane-1.11.0/bin", Member::Folder, ""},
                                     {"korvane-1.11.0/bin/korvane", Member::File, kNew},
                                     {"korvane-1.11.0/lib", Member::Folder, ""},
                                     {"korvane-1.11.0/lib/korvane", Member::Folder, ""},
                                     {"korvane-1.11.0/lib/korvane/libkorvane_decoder.so", Member::File, new_module("decoder 1.11")},
                                     {"korvane-1.11.0/lib/korvane/libkorvane_file_dialogs.so", Member::File,
                                      new_module("dialogs 1.11")},
                                     {"korvane-1.11.0/lib/korvane/libkorvane_new.so", Member::File,
                                      new_module("new 1.11")}}}})[0];
  UpdateState s = download_and_install_update(setup(site_->base()), info);
  ASSERT_TRUE(s.is<UpdateState::Installed>()) << failure(s);
  EXPECT_EQ(program_bytes(), kNew);
  auto text = [&](const std::string& file) {
    const auto b = test::read_bytes(dir.file(file));
    return std::string(b.begin(), b.end());
  };
  EXPECT_EQ(text("lib/korvane/libkorvane_decoder.so"), new_module("decoder 1.11"));
  EXPECT_EQ(text("bin/libkorvane_file_dialogs.so"), new_module("dialogs 1.11")) << "replaced where the program finds it";
  EXPECT_EQ(text("lib/korvane/libkorvane_new.so"), new_module("new 1.11"));
  // The dialogs module, kept in bin, gets no second copy in lib/korvane.
  EXPECT_FALSE(fs::exists(dir.file("lib/korvane/libkorvane_file_dialogs.so")));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.file("lib/korvane"))) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"libkorvane_decoder.so", "libkorvane_new.so"})) << "no copies left";
}

// Every file of the install (all but the work folder) by its path below
// the test's folder: its bytes, or where a link leads.
std::map<std::string, std::string> install_files(const fs::path& root) {
  // Keys are paths relative to root, so two snapshots of the same folder compare equal only if the
  // same entries exist with the same bytes and link targets.
  std::map<std::string, std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = fs::relative(it->path(), root).string();
    // Skips the work folder and everything in it; the install may use it, and the tests check
    // separately that it ends empty.
    if (name == "tmp") {
      it.disable_recursion_pending();
      continue;
    }
    // symlink_status keeps a link recorded as a link with its target text, not as the file it
    // leads to.
    const fs::file_status st = it->symlink_status();
    if (fs::is_symlink(st)) {
      out[name] = "-> " + fs::read_symlink(it->path()).string();
    } else if (fs::is_regular_file(st)) {
      const auto b = test::read_bytes(it->path().string());
      out[name] = std::string(b.begin(), b.end());
    } else {
      // Folders and entries of any other kind record only that they exist; their contents appear
      // as entries of their own.
      out[name] = "(folder)";
    }
  }
  return out;
}

TEST_F(UpdateSiteTest, EveryFailureLeavesTheProgramAsItWas) {
  // The installed modules, which no refused download may touch.
  fs::create_directories(dir.file("lib/korvane"));
  // Each installed module holds "old", so the snapshot shows any module that a refused install
  // wrote.
  for (const char* m : kProgramModules) test::write_bytes(dir.file(std::string("lib/korvane/") + m), {'o', 'l', 'd'});
  // A download that would install: the program and every module at the archive's top level.
  const std::vector<Member> good = with_modules("", kNew);
  // The download's members with `name` given `bytes`, or left out when empty.
  auto changed = [&](const std::string& name, const std::string& bytes) {
    std::vector<Member> out;
    for (const Member& m : good)
      if (m.name != name) out.push_back(m);
    // The replacement is appended after the others, so a changed member ends up last in the
    // archive.
    if (!bytes.empty()) out.push_back({name, Member::File, bytes});
    return out;
  };
  // A program of a version the site does not name, for the version-mismatch case.
  const std::string other_program = test::marked("program", "1.10.7");
  // tar_runs false means the failure comes before any tar run, so `ran` holds only the curl entry.
  struct Case {
    const char* what;
    std::vector<Member> members;
    std::string site_path;     // appended to the site's base
    std::string expect;        // the start of the message
    bool tar_runs = true;
    // Passed as max_download; it stays at 512 MiB unless a case lowers it.
    uint64_t max_download = 512u << 20;
    bool wrong_digest = false;
    bool missing = false;
  };
  // The message prefix when the old program cannot be moved aside; the case that expects it puts a
  // folder named korvane.old in the way.
  const std::string replace = "Could not replace Korvane at " + program + ": ";
  // Fields are given in declaration order: what, members, site_path, expect, tar_runs,
  // max_download, wrong_digest, missing. The curl codes are curl's exit codes: 22 for an HTTP
  // error status with -f, 1 for an unsupported protocol, and 63 for a file over the maximum size.
  const std::vector<Case> cases = {
      {"404", good, "", "curl: (22)", false, 512u << 20, false, true},
      {"https to http redirect", good, "/plain", "curl: (1)", false},
      {"http site", good, "http://127.0.0.1:" + std::to_string(site_->port()), "curl: (1)", false},
      {"over the size cap", good, "", "curl: (63)", false, 100},
      {"wrong digest", good, "", "The download did not match its checksum, so it was not installed", false, 512u << 20,
       true},
      {"member reaching up", {{"../evil", Member::File, "x"}, {"korvane", Member::File, kNew}}, "",
       "The download holds a file outside its folder, so it was not installed"},
      {"absolute member", {{"korvane", Member::File, kNew}, {dir.file("evil"), Member::File, "x"}}, "",
       "The download holds a file outside its folder, so it was not installed"},
      {"link named korvane", {{"korvane", Member::Link, "/bin/sh"}}, "", "The download did not contain the program"},
      {"program alone", {{"korvane", Member::File, kNew}}, "",
       "The download did not contain the modules its program needs (libkorvane_decoder.so, "
       "libkorvane_file_dialogs.so), so it was not installed"},
      {"no program", {{"korvine", Member::File, kNew}}, "", "The download did not contain the program"},
      {"a folder korvane.old beside the program", good, "", replace},
      // An update is one version: the program the site named, its modules the program's.
      {"a module of another version", changed("libkorvane_decoder.so", test::marked("d", "1.10.0")), "",
       "The download's modules are not all of Korvane 1.11.0 (libkorvane_decoder.so belongs to Korvane 1.10.0), so "
       "it was not installed"},
      {"modules of no version and of another", [&] {
         // The archive holds dialogs before extra, yet the expected message names extra first, so
         // the message does not follow the archive's order.
         std::vector<Member> m = changed("libkorvane_file_dialogs.so", "no mark");
         m.push_back({"libkorvane_extra.so", Member::File, test::marked("x", "1.12.0")});
         return m;
       }(), "",
       "The download's modules are not all of Korvane 1.11.0 (libkorvane_extra.so belongs to Korvane 1.12.0, "
       "libkorvane_file_dialogs.so belongs to an unknown version of Korvane), so it was not installed"},
      {"a module missing", changed("libkorvane_file_dialogs.so", ""), "",
       "The download did not contain the modules its program needs (libkorvane_file_dialogs.so), so it was not "
       "installed"},
      {"a program of another version than the site names",
       {{"korvane", Member::File, other_program},
        {"libkorvane_decoder.so", Member::File, test::marked("d", "1.10.0")},
        {"libkorvane_file_dialogs.so", Member::File, test::marked("f", "1.10.0")}},
       "", "The download holds Korvane 1.10.7, not Korvane 1.11.0 as the update site says, so it was not installed"},
      {"a program of no version", changed("korvane", "#!/bin/sh\n"), "",
       "The download holds an unknown version of Korvane, not Korvane 1.11.0 as the update site says, so it was not "
       "installed"},
  };
  std::vector<std::pair<std::string, std::vector<Member>>> archives;
  // Archives are named k0.tar, k1.tar and so on by case index, so infos[i] belongs to cases[i].
  for (const Case& c : cases) archives.push_back({"k" + std::to_string(archives.size()) + ".tar", c.members});
  const std::vector<UpdateInfo> infos = publish(archives);
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    // Cleared for each case so the command checks see only this case's runs.
    ran.clear();
    UpdateInfo info = infos[i];
    // A name the site lacks, which makes curl fail with an HTTP error.
    if (c.missing) info.file = "missing.tar";
    if (c.wrong_digest) info.sha256 = std::string(64, '0');
    // The case is chosen by its description text, so renaming that case would drop the blocking
    // folder.
    const bool old_folder = std::string(c.what).find("korvane.old") != std::string::npos;
    if (old_folder) {
      fs::create_directories(dir.file("bin/korvane.old"));
      test::write_bytes(dir.file("bin/korvane.old/keep"), {'k'});
    }

    // A site_path that starts with http: is a whole URL; any other is appended to the HTTPS base,
    // so an empty one is the site itself.
    UpdateSetup s = setup(c.site_path.rfind("http:", 0) == 0 ? c.site_path : site_->base() + c.site_path);
    s.max_download = c.max_download;
    // Taken after the case's own setup, so a blocking korvane.old folder counts as part of the
    // install that must survive.
    const std::map<std::string, std::string> before = install_files(dir.path());
    const std::string msg = failure(download_and_install_update(s, info));
    // Only the start of the message is fixed; curl's own text or the reason for the failed replace
    // follows it.
    EXPECT_EQ(msg.substr(0, c.expect.size()), c.expect) << msg;
    EXPECT_EQ(install_files(dir.path()), before) << "every file of the install as it was";
    EXPECT_EQ(program_bytes(), kOld);
    // Nothing of this install is left beside the program, and nothing that
    // was there before is removed.
    const std::vector<std::string> left =
        old_folder ? std::vector<std::string>{"korvane", "korvane.old"} : std::vector<std::string>{"korvane"};
    EXPECT_EQ(bin_names(), left);
    if (old_folder) {
      EXPECT_TRUE(fs::exists(dir.file("bin/korvane.old/keep")));
    }
    EXPECT_TRUE(fs::is_empty(dir.file("tmp"))) << "the work folder is gone";
    const bool unpacked = std::find(ran.begin(), ran.end(), "tar --no-same-owner") != ran.end();
    // tar reaches its unpacking run unless the case fails earlier or is refused for a member
    // outside its folder, which has to be caught before anything is unpacked.
    EXPECT_EQ(unpacked, c.tar_runs && c.expect.find("outside") == std::string::npos);
    if (!c.tar_runs) {
      EXPECT_EQ(ran, std::vector<std::string>{"curl -fsSL"});
    }
    // Removes the blocking folder so the next case starts from the plain install.
    fs::remove_all(dir.file("bin/korvane.old"));

  }
}

// A server that announces no size is held to the limits as it sends: curl
// is ended once the bytes pass them, and the program file is untouched.
TEST_F(UpdateSiteTest, UnannouncedSizesAreCountedAsTheyArrive) {
  // /chunked/ serves the file without announcing a size, so the reader has to count bytes as they
  // arrive.
  site_->put("version.json", R"({"version": "1.10.1", "files": {"linux": {"file": "k.tar", "sha256": "AA"}}})");
  EXPECT_TRUE(check_for_update(setup(site_->base() + "/chunked")).is<UpdateState::Available>())
      << "a small version.json in chunks reads as usual";
  // 8 MiB of padding in a chunked reply has to be refused by size.
  site_->put("version.json", R"({"version": "1.10.1", "pad": ")" + std::string(8u << 20, 'x') + R"("})");
  EXPECT_EQ(failure(check_for_update(setup(site_->base() + "/chunked"))),
            "The update information is larger than it can be");

  const UpdateInfo info = publish({{"k.tar", {{"korvane", Member::File, kNew}}}})[0];
  // /endless/ sends zero bytes until the client leaves; with a 4 MiB cap, only counting the bytes
  // can stop the download.
  UpdateSetup endless = setup(site_->base() + "/endless");
  endless.max_download = 4u << 20;
  EXPECT_EQ(failure(download_and_install_update(endless, info)), "The download is larger than an update can be");
  EXPECT_EQ(program_bytes(), kOld);
  EXPECT_EQ(bin_names(), std::vector<std::string>{"korvane"});
  EXPECT_TRUE(fs::is_empty(dir.file("tmp"))) << "the work folder is gone";
}

// ~/.curlrc and CURL_CA_BUNDLE belong to the user's own curl, not to the
// update: neither may make it trust a certificate it would refuse.
TEST_F(UpdateSiteTest, CurlSettingsOfTheUserDoNotWeakenTheCheck) {
  site_->put("version.json", R"({"version": "1.10.1", "files": {"linux": {"file": "k.tar", "sha256": "AA"}}})");
  // A .curlrc holding insecure, which tells curl to skip certificate checks, placed where HOME and
  // CURL_HOME make curl look for it.
  test::write_bytes(dir.file(".curlrc"), {'i', 'n', 's', 'e', 'c', 'u', 'r', 'e', '\n'});
  const char* home = std::getenv("HOME");
  // Saved so that HOME can be restored, since the process environment is shared with the later
  // tests.
  const std::string old_home = home ? home : "";
  ::setenv("HOME", dir.path().c_str(), 1);
  ::setenv("CURL_HOME", dir.path().c_str(), 1);
  ::setenv("CURL_CA_BUNDLE", site_->ca_file().c_str(), 1);
  UpdateSetup untrusted = setup(site_->base());
  // No CA file of its own, so only the user's settings could make the certificate trusted.
  untrusted.ca_file.reset();
  const UpdateState s = check_for_update(untrusted);
  ::unsetenv("CURL_CA_BUNDLE");
  ::unsetenv("CURL_HOME");
  if (home) ::setenv("HOME", old_home.c_str(), 1);
  EXPECT_TRUE(s.is<UpdateState::Failed>()) << "the self-made certificate was trusted";
}

// Two windows installing at once: whichever rename comes last, the program
// and korvane.old are each one whole file, and nothing else is left.
TEST_F(UpdateSiteTest, TwoInstallsAtOnceLeaveWholeFiles) {
  // A second 1.11.0 program with other bytes, so the result shows which install won.
  const std::string kOther = test::marked("#!/bin/sh\necho other program", "1.11.0");
  const std::vector<UpdateInfo> infos =
      publish({{"a.tar", with_modules("", kNew)}, {"b.tar", with_modules("", kOther)}});
  // korvane.old may hold any of these, depending on how the two renames interleave.
  const std::vector<std::string> programs = {kOld, kNew, kOther};
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    // Each round starts from the old program again, while korvane.old from the previous round
    // stays in place.
    test::write_bytes(program, std::vector<uint8_t>(kOld.begin(), kOld.end()));
    UpdateSetup each = setup(site_->base());
    each.run = nullptr;  // the recording runner is not shared between threads
    UpdateState a, b;
    // Both installs use one UpdateSetup, and so the same program path and temp folder.
    std::thread other([&] { b = download_and_install_update(each, infos[1]); });
    a = download_and_install_update(each, infos[0]);
    other.join();
    EXPECT_TRUE(a.is<UpdateState::Installed>()) << failure(a);
    EXPECT_TRUE(b.is<UpdateState::Installed>()) << failure(b);
    const std::string now = program_bytes();
    // Either new program may win, but the file is one program whole, never a mix of the two.
    EXPECT_TRUE(now == kNew || now == kOther) << now;
    auto old = test::read_bytes(dir.file("bin/korvane.old"));
    EXPECT_NE(std::find(programs.begin(), programs.end(), std::string(old.begin(), old.end())), programs.end());
    EXPECT_EQ(bin_names(), (std::vector<std::string>{"korvane", "korvane.old"}));
  }
}

TEST(FindProgramFile, DepthFirstRegularFilesOnly) {
  test::TempDir dir;
  fs::create_directories(dir.file("a/b"));
  fs::create_directories(dir.file("real"));
  test::write_bytes(dir.file("real/korvane"), {'x'});
  fs::create_directory_symlink(dir.file("real"), dir.file("a/linked"));
  // The only korvane lies behind a folder link, and the search does not enter linked folders, so
  // it finds nothing.
  EXPECT_FALSE(find_program_file(dir.file("a"), "korvane")) << "never inside a linked folder";
  test::write_bytes(dir.file("a/b/korvane"), {'y'});
  // Once a real file exists below a plain folder, it is found at its full path.
  EXPECT_EQ(find_program_file(dir.file("a"), "korvane"), fs::path(dir.file("a/b/korvane")));
}

}  // namespace
}  // namespace korvane
