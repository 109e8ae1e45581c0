#include "update/install.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include <openssl/evp.h>

#include "doc/program_module.h"
#include "update/version_check.h"

namespace korvane {

namespace {

namespace fs = std::filesystem;

constexpr const char* kProgramName = "korvane";
constexpr const char* kTooLarge = "The download is larger than an update can be";
constexpr const char* kChecksumMismatch = "The download did not match its checksum, so it was not installed";
constexpr const char* kNoProgram = "The download did not contain the program";
constexpr const char* kUnsafeMember = "The download holds a file outside its folder, so it was not installed";

UpdateState failed(std::string message) { return {UpdateState::Failed{std::move(message)}}; }

std::string errno_text(int e) { return std::strerror(e); }

// A member name that would land outside the unpack folder.
bool unsafe_member(const std::string& name) {
  if (name.empty()) return false;
  if (name.front() == '/') return true;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    if (name.compare(start, end - start, "..") == 0) return true;
    start = end + 1;
  }
  return false;
}

// Listed with the names as stored (tar would strip a leading "/" when
// listing), so that an archive reaching outside is refused before a byte is
// unpacked.
std::optional<std::string> untar(const UpdateSetup& setup, const fs::path& archive, const fs::path& folder) {
  // A listing is no longer than the archive it lists; tar's output is held
  // to that as it comes, like every download.
  CommandLimits limits;
  limits.max_out = setup.max_download;
  CommandOutput list = run_update_command(setup, "tar", {"--absolute-names", "-tf", archive.string()}, limits);
  if (list.error) return list.error;
  size_t start = 0;
  while (start < list.out.size()) {
    size_t end = list.out.find('\n', start);
    if (end == std::string::npos) end = list.out.size();
    if (unsafe_member(list.out.substr(start, end - start))) return std::string(kUnsafeMember);
    start = end + 1;
  }
  CommandOutput x = run_update_command(
      setup, "tar", {"--no-same-owner", "--no-same-permissions", "-xf", archive.string(), "-C", folder.string()},
      limits);
  return x.error;
}

// Copies `from` into the open file `out` (closed here in every case) with
// the program's permissions, on disk before it returns.
std::optional<std::string> copy_into(const fs::path& from, int out) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (in < 0) {
    int e = errno;
    ::close(out);
    return errno_text(e);
  }
  std::optional<std::string> error;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno_text(errno);
      break;
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n && !error;) {
      ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) error = errno_text(errno);
      else done += w;
    }
    if (error) break;
  }
  if (!error && ::fchmod(out, 0755) != 0) error = errno_text(errno);
  if (!error && ::fsync(out) != 0) error = errno_text(errno);
  if (::close(out) != 0 && !error) error = errno_text(errno);
  ::close(in);
  return error;
}

// The program's modules in the download: regular files named
// libkorvane_*.so anywhere below `folder` (never links), by name.
std::vector<fs::path> module_files(const fs::path& folder) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (it->symlink_status(ec).type() == fs::file_type::regular && name.starts_with("libkorvane_") &&
        name.ends_with(".so"))
      out.push_back(it->path());
  }
  std::sort(out.begin(), out.end(), [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
  return out;
}

// Where the program finds module `name`: beside it when one is there, else
// lib/korvane beside its bin folder, where installing puts them.
fs::path module_place(const fs::path& program, const fs::path& name) {
  std::error_code ec;
  const fs::path beside = program.parent_path() / name;
  if (fs::is_regular_file(beside, ec)) return beside;
  return program.parent_path().parent_path() / "lib" / "korvane" / name;
}

// A copy of `from` under a fresh name beside `to` ("<to>.new-XXXXXX"); its
// name, or the message.
struct Staged {
  std::string path;
  std::optional<std::string> error;
};
Staged stage_copy(const fs::path& from, const fs::path& to) {
  std::string fresh = to.string() + ".new-XXXXXX";
  int out = ::mkstemp(fresh.data());
  if (out < 0) return {{}, errno_text(errno)};
  if (auto e = copy_into(from, out)) {
    ::unlink(fresh.c_str());
    return {{}, *e};
  }
  return {fresh, std::nullopt};
}

// The version marked in the regular file at `path` (never through a
// link), or empty.
std::string version_of_file(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return {};
  std::string version = version_marked_in(fd);
  ::close(fd);
  return version;
}

std::string described(const std::string& version) {
  return version.empty() ? std::string("an unknown version of Korvane") : "Korvane " + version;
}

bool same_version(const std::string& a, const std::string& b) {
  const auto pa = parse_version(a);
  return pa && pa == parse_version(b);
}

// An update is one version: its program is the version the update site
// named and every module is the program's. The message when it is not.
std::optional<std::string> refused_versions(const fs::path& program, const std::vector<fs::path>& modules,
                                            const std::string& named) {
  const std::string version = version_of_file(program);
  if (!same_version(version, named))
    return "The download holds " + described(version) + ", not Korvane " + named +
           " as the update site says, so it was not installed";
  std::string wrong;
  for (const fs::path& m : modules) {
    const std::string of = version_of_file(m);
    if (!same_version(of, version))
      wrong += (wrong.empty() ? "" : ", ") + m.filename().string() + " belongs to " + described(of);
  }
  if (!wrong.empty())
    return "The download's modules are not all of Korvane " + version + " (" + wrong + "), so it was not installed";
  return std::nullopt;
}

// Removes the work folder when the install ends, however it ends.
struct WorkFolder {
  fs::path path;
  ~WorkFolder() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

}  // namespace

fs::path program_sibling(const fs::path& program, const char* extension) {
  fs::path p = program;
  return p.replace_extension(extension);
}

FileDigest sha256_of_file(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {errno_text(errno), {}};
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  FileDigest out;
  if (!ctx || EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) != 1) out.error = "SHA-256 is not available";
  std::vector<unsigned char> buf(65536);
  while (!out.error) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) out.error = errno_text(errno);
    if (n <= 0) break;
    EVP_DigestUpdate(ctx, buf.data(), static_cast<size_t>(n));
  }
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (!out.error && EVP_DigestFinal_ex(ctx, md, &len) == 1) {
    static const char* hex = "0123456789abcdef";
    for (unsigned int i = 0; i < len; ++i) {
      out.hex.push_back(hex[md[i] >> 4]);
      out.hex.push_back(hex[md[i] & 15]);
    }
  }
  EVP_MD_CTX_free(ctx);
  ::close(fd);
  return out;
}

std::optional<fs::path> find_program_file(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec), end;
  if (ec) return std::nullopt;
  for (; it != end; it.increment(ec)) {
    if (ec) return std::nullopt;
    const fs::file_status st = it->symlink_status(ec);
    if (!ec && fs::is_directory(st))
      if (auto found = find_program_file(it->path(), name)) return found;
    if (!ec && fs::is_regular_file(st) && it->path().filename() == name) return it->path();
  }
  return std::nullopt;
}

InstallResult replace_program_file(const fs::path& program, const fs::path& unpacked, const std::string& version,
                                   const SwitchFaults& faults) {
  if (program.empty()) return {errno_text(ENOENT), {}};
  auto found = find_program_file(unpacked, kProgramName);
  if (!found) return {std::string(kNoProgram), {}};
  // A program beside modules of another version could not open a file or
  // decode one: such a download changes nothing.
  const std::vector<fs::path> found_modules = module_files(unpacked);
  std::string missing;
  for (const char* needed : kProgramModules)
    if (std::none_of(found_modules.begin(), found_modules.end(),
                     [&](const fs::path& m) { return m.filename() == needed; }))
      missing += (missing.empty() ? "" : ", ") + std::string(needed);
  if (!missing.empty())
    return {"The download did not contain the modules its program needs (" + missing + "), so it was not installed", {}};
  if (auto refused = refused_versions(*found, found_modules, version)) return {refused, {}};
  auto failure = [&](const std::string& why) {
    return InstallResult{"Could not replace Korvane at " + program.string() + ": " + why, {}};
  };
  // One install at a time, and no window that starts meanwhile takes this
  // one for a stopped one.
  InstallLock lock(program, true);
  // Names of this install's own beside the program, so that nothing of it
  // is ever mistaken for another's.
  const Staged staged = stage_copy(*found, program);
  if (staged.error) return failure(*staged.error);
  const std::string& fresh = staged.path;
  // Every file is copied in before anything is switched over.
  std::vector<SwitchFile> modules;
  auto drop_staged = [&] {
    ::unlink(fresh.c_str());
    for (const SwitchFile& m : modules) ::unlink(m.staged.c_str());
  };
  for (const fs::path& module : found_modules) {
    const fs::path place = module_place(program, module.filename());
    std::error_code ec;
    fs::create_directories(place.parent_path(), ec);
    const Staged m = ec ? Staged{{}, ec.message()} : stage_copy(module, place);
    if (m.error) {
      drop_staged();
      return failure(place.string() + ": " + *m.error);
    }
    modules.push_back({place, m.path, {}});
  }
  // The old program is linked to a name of its own, then renamed over
  // ".old" whole, so that ".old" never names a missing or half file.
  std::optional<std::string> kept_old = link_to_unique_name(program);
  if (!kept_old) {
    int e = errno;
    drop_staged();
    return failure(errno_text(e));
  }
  if (::rename(kept_old->c_str(), program_sibling(program, "old").c_str()) != 0) {
    int e = errno;
    ::unlink(kept_old->c_str());
    drop_staged();
    return failure(errno_text(e));
  }
  // When ".old" already was a link to this same file (another install kept
  // it a moment ago), rename leaves both names in place: our own goes.
  ::unlink(kept_old->c_str());
  if (auto e = switch_install(program, fresh, std::move(modules), faults)) return failure(*e);
  // Said as the program now in place says it, read while no other install
  // can replace it.
  std::string installed = version_of_file(program);
  return {std::nullopt, installed.empty() ? version : installed};
}

UpdateState download_and_install_update(const UpdateSetup& setup, const UpdateInfo& info) {
  if (!is_safe_archive_name(info.file)) return failed("The update information names an invalid file");
  std::error_code ec;
  fs::path temp = setup.temp_folder.empty() ? fs::temp_directory_path(ec) : setup.temp_folder;
  if (ec) return failed(ec.message());
  std::string pattern = (temp / "korvane-update-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return failed(errno_text(errno));
  WorkFolder work{pattern};
  const fs::path archive = work.path / info.file;
  std::vector<std::string> args = curl_safety_args(setup, setup.max_download);
  args.insert(args.end(), {"-fsSL", "--max-time", "900", setup.site + "/downloads/" + info.file});
  // curl writes to us and we to the file, counting: past the limit curl is
  // ended at once, whether or not the server announced a size.
  CommandLimits limits;
  limits.max_out = setup.max_download;
  limits.out_fd = ::open(archive.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (limits.out_fd < 0) return failed(errno_text(errno));
  CommandOutput got = run_update_command(setup, "curl", args, limits);
  const bool closed = ::close(limits.out_fd) == 0;
  if (got.over_limit) return failed(kTooLarge);
  if (got.error) return failed(*got.error);
  if (!closed) return failed(errno_text(errno));
  FileDigest digest = sha256_of_file(archive);
  if (digest.error) return failed(*digest.error);
  if (digest.hex != info.sha256) return failed(kChecksumMismatch);
  const fs::path unpacked = work.path / "unpacked";
  fs::create_directories(unpacked, ec);
  if (ec) return failed(ec.message());
  if (auto e = untar(setup, archive, unpacked)) return failed(*e);
  InstallResult installed = replace_program_file(setup.program, unpacked, info.version);
  if (installed.error) return failed(*installed.error);
  return {UpdateState::Installed{installed.version}};
}

}  // namespace korvane
