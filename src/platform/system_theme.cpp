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

extern char** environ;

namespace korvane {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  if (s.size() >= 2 && s.front() == '\'' && s.back() == '\'') s = s.substr(1, s.size() - 2);
  return s;
}

}  // namespace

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
  finish(scheme_, 0);
  finish(gtk_, 0);
}

void SystemThemeProbe::start() {
  scheme_ = spawn("color-scheme");
  gtk_ = spawn("gtk-theme");
}

SystemThemeProbe::Reader SystemThemeProbe::spawn(const char* key) {
  Reader r;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return r;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  char arg0[] = "gsettings", arg1[] = "get", arg2[] = "org.gnome.desktop.interface";
  std::string k(key);
  char* argv[] = {arg0, arg1, arg2, k.data(), nullptr};
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, "gsettings", &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return r;
  }
  r.pid = pid;
  r.fd = fds[0];
  return r;
}

std::optional<std::string> SystemThemeProbe::finish(Reader& r, int timeout_ms) {
  if (r.pid < 0) return std::nullopt;
  std::string out;
  bool complete = false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (true) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{r.fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(std::max<int64_t>(left.count(), 0))) <= 0) break;
    char buf[256];
    ssize_t n = read(r.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      complete = n == 0;
      break;
    }
    out.append(buf, static_cast<size_t>(n));
    if (out.size() > 4096) break;
  }
  close(r.fd);
  int status = 0;
  if (!complete) kill(r.pid, SIGKILL);
  while (waitpid(r.pid, &status, 0) < 0 && errno == EINTR) {
  }
  r = Reader{};
  if (!complete || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

bool SystemThemeProbe::dark() {
  if (result_) return *result_;
  auto scheme = finish(scheme_, 500);
  auto gtk = finish(gtk_, 250);
  result_ = resolve_dark(scheme ? parse_color_scheme(*scheme) : std::nullopt, gtk ? parse_gtk_theme(*gtk) : std::nullopt);
  return *result_;
}

}  // namespace korvane
