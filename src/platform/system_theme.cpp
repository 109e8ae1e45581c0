/*
 * Runs gsettings as a child process that writes to a pipe, then reads its listing to decide
 * between light and dark. start() spawns the reader. dark() waits for it once, takes color-scheme
 * and gtk-theme from the single listing and caches the answer in result_. The destructor reaps a
 * child that is still running. The parsing functions work only on the text they are given.
 */
#include "platform/system_theme.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <chrono>
#include <string>

// posix_spawnp is handed this process's environment for the child.
extern char** environ;

namespace korvane {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  // Strips one pair of single quotes after the whitespace, so "  'Adwaita-dark'\n" becomes
  // Adwaita-dark.
  if (s.size() >= 2 && s.front() == '\'' && s.back() == '\'') s = s.substr(1, s.size() - 2);
  return s;
}

constexpr std::string_view kSchema = "org.gnome.desktop.interface";

}  // namespace

std::optional<std::string_view> interface_setting(std::string_view listing, std::string_view key) {
  while (!listing.empty()) {
    const size_t end = listing.find('\n');
    std::string_view line = listing.substr(0, end);
    listing = end == std::string_view::npos ? std::string_view{} : listing.substr(end + 1);
    // The space after the key keeps color-scheme from matching a longer key that starts with it.
    // The length test requires at least one character of value, so "org.gnome.desktop.interface
    // gtk-theme 'Adwaita'" gives "'Adwaita'".
    if (line.size() > kSchema.size() + key.size() + 2 && line.substr(0, kSchema.size()) == kSchema &&
        line[kSchema.size()] == ' ' && line.substr(kSchema.size() + 1, key.size()) == key &&
        line[kSchema.size() + 1 + key.size()] == ' ')
      return line.substr(kSchema.size() + key.size() + 2);
  }
  return std::nullopt;
}

std::optional<bool> parse_color_scheme(std::string_view out) {
  auto v = trim(out);
  if (v == "prefer-dark") return true;
  if (v == "prefer-light") return false;
  return std::nullopt;
}

std::optional<bool> parse_gtk_theme(std::string_view out) {
  auto v = trim(out);
  if (v.empty()) return std::nullopt;
  std::string lower(v);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.find("dark") != std::string::npos;
}

bool resolve_dark(std::optional<bool> color_scheme, std::optional<bool> gtk_theme) {
  if (color_scheme) return *color_scheme;
  if (gtk_theme) return *gtk_theme;
  return true;
}

SystemThemeProbe::~SystemThemeProbe() {
  // Never leave a child behind, answered or not.
  finish(reader_, 0);
}

void SystemThemeProbe::start() { reader_ = spawn(); }

SystemThemeProbe::Reader SystemThemeProbe::spawn() {
  Reader r;
  int fds[2];
  // O_CLOEXEC keeps both ends out of the child after exec; the dup2 onto descriptor 1 is what
  // gives the child its output.
  if (pipe2(fds, O_CLOEXEC) != 0) return r;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Both settings from one process: each costs tens of milliseconds of
  // processor time while the window starts.
  char arg0[] = "gsettings", arg1[] = "list-recursively", arg2[] = "org.gnome.desktop.interface";
  char* argv[] = {arg0, arg1, arg2, nullptr};
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, "gsettings", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops the write end, or the read below would never see end of file.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return r;
  }
  r.pid = pid;
  r.fd = fds[0];
  return r;
}

// Reads until end of file, the deadline, a read error or 64 KiB. With timeout 0 (the destructor)
// it takes only what is already waiting.
std::optional<std::string> SystemThemeProbe::finish(Reader& r, int timeout_ms) {
  if (r.pid < 0) return std::nullopt;
  std::string out;
  bool complete = false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{r.fd, POLLIN, 0};
    // A timeout or a poll failure ends the reading without a complete output.
    if (poll(&p, 1, static_cast<int>(std::max<int64_t>(left.count(), 0))) <= 0) break;
    char buf[256];
    ssize_t n = read(r.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Only end of file counts as complete; a read error does not.
      complete = n == 0;
      break;
    }
    out.append(buf, static_cast<size_t>(n));
    // Past 64 KiB the output is treated as incomplete, so the child is killed and the text
    // dropped.
    if (out.size() > 65536) break;
  }
  close(r.fd);
  int status = 0;
  // An unfinished child is killed so that the waitpid below cannot block.
  if (!complete) kill(r.pid, SIGKILL);
  while (waitpid(r.pid, &status, 0) < 0 && errno == EINTR) {
  }
  // The reset makes a later finish, such as the destructor's after dark(), return at once.
  r = Reader{};
  if (!complete || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

bool SystemThemeProbe::dark() {
  if (result_) return *result_;
  // Without a started reader, pid is -1 and finish returns none at once, so the result is dark.
  const std::optional<std::string> listing = finish(reader_, 500);
  std::optional<bool> scheme, gtk;
  if (listing) {
    if (auto v = interface_setting(*listing, "color-scheme")) scheme = parse_color_scheme(*v);
    if (auto v = interface_setting(*listing, "gtk-theme")) gtk = parse_gtk_theme(*v);
  }
  result_ = resolve_dark(scheme, gtk);
  return *result_;
}

}  // namespace korvane
