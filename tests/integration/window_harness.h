#pragma once
// The real window under a virtual X server for the window tests: Xvfb on a
// free display, korvane processes started against it with a registry
// folder and preferences of their own, and ways to read titles, geometry,
// pixels and presence files and to drive the window with xdotool. With
// KORVANE_SCREENSHOT_DIR set, screenshot() saves the screen there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <imgui.h>

#include "integration/jack_server.h"
#include "integration/spawn_logged.h"
#include "io/wav_reader.h"
#include "io/wav_writer.h"
#include "link/link_registry.h"
#include "platform/fonts.h"
#include "platform/shell.h"
#include "project/project_file.h"
#include "ui/imgui/imgui_painter.h"
#include "toolbar/varispeed_knob.h"
#include "ui/toolbar_button.h"

// Xlib last: its macros (None, Status, Bool) clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace korvane::window_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline const std::string kTitle = "Korvane \u2013 Recording 01";

// The canvas lies between the toolbar rows (88 GUI points) and the status
// row (31), as toolbar/imgui/toolbar_rows.h lays the window out.
constexpr float kCanvasTop = 88.0f;
constexpr float kCanvasBottomGap = 31.0f;

// The vertical centres of the top panel's two rows, GUI points: the left
// group (6 points down, 28 high) and the transport row (34 high, below a
// rule with 6 points either side).
constexpr double kLeftRowY = 6 + 14;
constexpr double kTransportY = 6 + 28 + 6 + 1 + 6 + 17;

// The window's own fonts, baked at its zoom in a toolkit context of the
// test's, to measure where the rows place their controls.
class WindowFonts {
 public:
  WindowFonts() : previous_(ImGui::GetCurrentContext()), context_(ImGui::CreateContext()) {
    ImGui::SetCurrentContext(context_);
    ImGui::GetIO().IniFilename = nullptr;
    install_font_set(kGuiZoom);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  ~WindowFonts() {
    ImGui::DestroyContext(context_);
    ImGui::SetCurrentContext(previous_);
  }
  WindowFonts(const WindowFonts&) = delete;
  WindowFonts& operator=(const WindowFonts&) = delete;
  const TextMeasurer& measurer() const { return measurer_; }

 private:
  ImGuiContext* previous_;
  ImGuiContext* context_;
  ImGuiTextMeasurer measurer_;
};

// Where the toolbar rows put the controls the tests press, GUI points, as
// a window with the time shown in bars lays them out.
struct ToolbarPlaces {
  UiRect file;   // the "File" button
  UiRect record_options;  // the Record options button
  UiRect link;   // the linked-playback button (drawn once another window is known)
  UiRect tempo;  // the tempo box, its step buttons the rightmost 24 points
  UiRect varispeed;  // the varispeed knob's box, the knob 20 points in from its left
};
inline ToolbarPlaces toolbar_places(const TextMeasurer& m) {
  auto width = [&](std::string_view label, Icon icon, bool caret = false) {
    ToolbarButtonLook look;
    look.label = label;
    look.icon = icon;
    look.caret = caret;
    return toolbar_button_width(look, m);
  };
  auto button = [](float left, float w, float cy, float h) { return UiRect{left, cy - h / 2, left + w, cy + h / 2}; };
  ToolbarPlaces out;
  // The left group: the menu buttons, a separator, Undo and Redo, then the
  // record group after 10 points: Record, Record options, Monitor, Link.
  constexpr float kGap = 6.0f, kLeft = static_cast<float>(kLeftRowY);
  float x = 8.0f;
  out.file = button(x, width("File", Icon{}), kLeft, kToolbarButtonHeight);
  x = out.file.right + kGap;
  x += width("Tools", Icon{}) + kGap + width("Edit", Icon{}) + kGap + 7.0f + kGap;
  x += 2 * (width("", Icon::Undo) + kGap) + 10.0f;
  x += 92.0f + kGap;
  out.record_options = button(x, width("", Icon::RecordOptions, true), kLeft, kToolbarButtonHeight);
  x = out.record_options.right + kGap + width("", Icon::Monitor) + kGap;
  out.link = button(x, width("", Icon::Link), kLeft, kToolbarButtonHeight);
  // The transport row: the transport bar (142), the time display, the tempo box.
  const float time_w = std::ceil(m.measure("000.0.000", 16.5f, FontFace::Monospace).x + 30.0f);
  const float tempo_w = std::ceil(m.measure("999", 15.5f, FontFace::Inter).x +
                                  m.measure(".999", 11.5f, FontFace::Inter).x + 14.0f + 24.0f);
  const float tempo_left = 8.0f + 142.0f + 8.0f + time_w + 8.0f;
  out.tempo = button(tempo_left, tempo_w, static_cast<float>(kTransportY), 32.0f);
  // Then the time signature, the metronome, Snap (off) and the knob.
  const float signature_w = std::ceil(m.measure("10/4", 15.0f, FontFace::Inter).x + 22.0f);
  const float snap_left = out.tempo.right + 8.0f + signature_w + 8.0f + 32.0f + 8.0f;
  const float knob_left = snap_left + width("Snap: Off", Icon{}, true) + 8.0f;
  out.varispeed = button(knob_left, knob_box_size(m).x, static_cast<float>(kTransportY), 32.0f);
  return out;
}

inline pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const fs::path& log) {
  return spawn_logged(args, env, log.string());
}

// Waits for the child to end; its exit code, or none after the time-out.
inline std::optional<int> wait_exit(pid_t pid, std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(20ms);
  }
  return std::nullopt;
}

inline bool wait_for(const std::function<bool()>& ok, std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    if (ok()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return ok();
}

// The virtual X server, shared by the tests of this program.
struct XServer {
  int number = -1;
  pid_t pid = -1;
  Display* display = nullptr;

  // Xvfb picks a free display itself and names it on a pipe once it
  // listens: choosing a number here and starting a server on it races with
  // other test programs doing the same, and the loser's windows, keys and
  // pixels would then land on the winner's server.
  bool start() {
    int fds[2];
    if (pipe(fds) != 0) return false;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 3);
    if (fds[1] != 3) posix_spawn_file_actions_addclose(&fa, fds[1]);
    std::vector<std::string> args{"Xvfb", "-displayfd", "3", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    if (rc != 0) {
      pid = -1;
      close(fds[0]);
      return false;
    }
    std::string name;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') name += c;
    close(fds[0]);
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
      stop();
      return false;
    }
    // Windows come and go while they are read (SDL makes short-lived
    // ones at start); a failed request is no reason to stop.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    display = XOpenDisplay((":" + name).c_str());
    if (!display) {
      stop();
      return false;
    }
    number = std::stoi(name);
    return true;
  }
  void stop() {
    if (display) XCloseDisplay(display);
    display = nullptr;
    if (pid > 0) {
      kill(pid, SIGTERM);
      if (!wait_exit(pid, 5s)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    }
    pid = -1;
  }
};

inline XServer g_x;

inline std::optional<std::string> utf8_property(Window w, const char* name) {
  Atom prop = XInternAtom(g_x.display, name, False);
  Atom utf8 = XInternAtom(g_x.display, "UTF8_STRING", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(g_x.display, w, prop, 0, 1024, False, utf8, &type, &format, &count, &after, &data) !=
          Success ||
      !data)
    return std::nullopt;
  std::string s(reinterpret_cast<char*>(data), count);
  XFree(data);
  return s;
}

inline std::optional<long> window_pid(Window w) {
  Atom prop = XInternAtom(g_x.display, "_NET_WM_PID", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(g_x.display, w, prop, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) !=
          Success ||
      !data || count == 0) {
    if (data) XFree(data);
    return std::nullopt;
  }
  long pid = *reinterpret_cast<long*>(data);
  XFree(data);
  return pid;
}

// The mapped top-level window of a process.
inline std::optional<Window> window_of(pid_t pid) {
  Window root_ret, parent;
  Window* children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(g_x.display, DefaultRootWindow(g_x.display), &root_ret, &parent, &children, &n)) return std::nullopt;
  std::optional<Window> found;
  for (unsigned int i = 0; i < n; ++i) {
    XWindowAttributes attr;
    if (window_pid(children[i]) == pid && XGetWindowAttributes(g_x.display, children[i], &attr) &&
        attr.map_state == IsViewable)
      found = children[i];
  }
  if (children) XFree(children);
  return found;
}

// The parent of process `pid`, or 0.
inline long parent_pid(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(in, line);
  const size_t end = line.rfind(')');  // the name may hold spaces
  if (end == std::string::npos) return 0;
  std::istringstream rest(line.substr(end + 2));
  char state = 0;
  long ppid = 0;
  rest >> state >> ppid;
  return ppid;
}

// The other mapped top-level windows of `pid` or of its child processes (a
// dialog of the toolkit, the file chooser's process).
inline std::vector<Window> other_windows(pid_t pid, Window main) {
  Window root_ret, parent;
  Window* children = nullptr;
  unsigned int n = 0;
  std::vector<Window> out;
  if (!XQueryTree(g_x.display, DefaultRootWindow(g_x.display), &root_ret, &parent, &children, &n)) return out;
  for (unsigned int i = 0; i < n; ++i) {
    XWindowAttributes attr;
    const std::optional<long> owner = window_pid(children[i]);
    if (children[i] != main && owner && (*owner == pid || parent_pid(*owner) == pid) &&
        XGetWindowAttributes(g_x.display, children[i], &attr) && attr.map_state == IsViewable && attr.width > 200)
      out.push_back(children[i]);
  }
  if (children) XFree(children);
  return out;
}

struct Geometry {
  int x, y, w, h;
};
inline Geometry geometry(Window w) {
  XWindowAttributes attr{};
  XGetWindowAttributes(g_x.display, w, &attr);
  int x = 0, y = 0;
  Window child;
  XTranslateCoordinates(g_x.display, w, DefaultRootWindow(g_x.display), 0, 0, &x, &y, &child);
  return {x, y, attr.width, attr.height};
}

inline void close_window(Window w) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = w;
  ev.xclient.message_type = XInternAtom(g_x.display, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(g_x.display, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(g_x.display, w, False, NoEventMask, &ev);
  XFlush(g_x.display);
}

inline void screenshot(const std::string& name) {
  const char* dir = std::getenv("KORVANE_SCREENSHOT_DIR");
  if (!dir || !*dir) return;
  fs::create_directories(dir);
  XSync(g_x.display, False);
  Window root = DefaultRootWindow(g_x.display);
  XWindowAttributes attr{};
  XGetWindowAttributes(g_x.display, root, &attr);
  XImage* img = XGetImage(g_x.display, root, 0, 0, attr.width, attr.height, AllPlanes, ZPixmap);
  if (!img) return;
  std::vector<unsigned char> rgb(static_cast<size_t>(attr.width) * attr.height * 3);
  for (int y = 0; y < attr.height; ++y)
    for (int x = 0; x < attr.width; ++x) {
      unsigned long p = XGetPixel(img, x, y);
      auto* o = &rgb[(static_cast<size_t>(y) * attr.width + x) * 3];
      o[0] = (p >> 16) & 0xFF, o[1] = (p >> 8) & 0xFF, o[2] = p & 0xFF;
    }
  XDestroyImage(img);
  png_image out{};
  out.version = PNG_IMAGE_VERSION;
  out.width = attr.width;
  out.height = attr.height;
  out.format = PNG_FORMAT_RGB;
  png_image_write_to_file(&out, (fs::path(dir) / (name + ".png")).c_str(), 0, rgb.data(), 0, nullptr);
}

// The window's pixels as on screen, rows top first, r + g + b per pixel.
struct Brightness {
  int w = 0, h = 0;
  std::vector<int> sum;
  int at(int x, int y) const { return sum[static_cast<size_t>(y) * w + x]; }
};

inline Brightness capture(const Geometry& g) {
  XSync(g_x.display, False);
  Brightness b{g.w, g.h, std::vector<int>(static_cast<size_t>(g.w) * g.h)};
  XImage* img = XGetImage(g_x.display, DefaultRootWindow(g_x.display), g.x, g.y, g.w, g.h, AllPlanes, ZPixmap);
  if (!img) return {};
  for (int y = 0; y < g.h; ++y)
    for (int x = 0; x < g.w; ++x) {
      unsigned long p = XGetPixel(img, x, y);
      b.sum[static_cast<size_t>(y) * g.w + x] = static_cast<int>(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF));
    }
  XDestroyImage(img);
  return b;
}

// The screen's pixels over `g` as 0xRRGGBB, rows top first.
struct Picture {
  int w = 0, h = 0;
  std::vector<uint32_t> px;
  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
  uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

inline Picture capture_rgb(const Geometry& g) {
  XSync(g_x.display, False);
  XImage* img = XGetImage(g_x.display, DefaultRootWindow(g_x.display), g.x, g.y, g.w, g.h, AllPlanes, ZPixmap);
  if (!img) return {};
  Picture p{g.w, g.h, std::vector<uint32_t>(static_cast<size_t>(g.w) * g.h)};
  for (int y = 0; y < g.h; ++y)
    for (int x = 0; x < g.w; ++x) p.px[static_cast<size_t>(y) * g.w + x] = XGetPixel(img, x, y) & 0xFFFFFF;
  XDestroyImage(img);
  return p;
}

// How far apart two colours are: the sum of the channels' differences.
inline int colour_distance(uint32_t a, uint32_t b) {
  int d = 0;
  for (int shift : {16, 8, 0}) d += std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
  return d;
}

// The colour of one pixel of a window, in its own coordinates.
inline std::optional<std::array<int, 3>> window_pixel(Window w, int x, int y) {
  XImage* img = XGetImage(g_x.display, w, x, y, 1, 1, AllPlanes, ZPixmap);
  if (!img) return std::nullopt;
  unsigned long p = XGetPixel(img, 0, 0);
  XDestroyImage(img);
  return std::array<int, 3>{static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
                            static_cast<int>(p & 0xFF)};
}

// Pixels (0xRRGGBB) of row y of the screen from x0 to x1 (exclusive).
inline std::vector<uint32_t> screen_row(int y, int x0, int x1) {
  std::vector<uint32_t> row;
  XSync(g_x.display, False);
  XImage* img = XGetImage(g_x.display, DefaultRootWindow(g_x.display), x0, y, x1 - x0, 1, AllPlanes, ZPixmap);
  if (!img) return row;
  for (int x = 0; x < x1 - x0; ++x) row.push_back(static_cast<uint32_t>(XGetPixel(img, x, 0) & 0xFFFFFF));
  XDestroyImage(img);
  return row;
}

inline std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// Whether a library whose file name starts with `name` is loaded in `pid`.
inline bool library_loaded(pid_t pid, const std::string& name) {
  return read_file("/proc/" + std::to_string(pid) + "/maps").find("/" + name) != std::string::npos;
}

// Processor time of a process in clock ticks (user + system).
// Whether the process has a child running (the theme query or the update
// check's download when it starts): any process whose parent it is.
inline bool has_children(pid_t pid) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/proc", ec)) {
    const std::string name = e.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat = read_file(e.path() / "stat");
    auto after = stat.rfind(')');
    if (after == std::string::npos) continue;
    std::istringstream in(stat.substr(after + 2));
    std::string state;
    long ppid = 0;
    if (in >> state >> ppid && ppid == pid && state != "Z") return true;
  }
  return false;
}

// A size in a process's status ("VmRSS:") in bytes, 0 when it cannot be read.
inline uint64_t status_bytes(pid_t pid, const std::string& field) {
  std::istringstream in(read_file("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field, 0) != 0) continue;
    std::istringstream fields(line.substr(field.size()));
    uint64_t kb = 0;
    fields >> kb;
    return kb * 1024;
  }
  return 0;
}
// Resident memory of a process in bytes.
inline uint64_t resident_bytes(pid_t pid) { return status_bytes(pid, "VmRSS:"); }
// The address space a process has taken, in bytes.
inline uint64_t address_space_bytes(pid_t pid) { return status_bytes(pid, "VmSize:"); }

inline long cpu_ticks(pid_t pid) {
  std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  auto after = stat.rfind(')');
  std::istringstream in(stat.substr(after + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && in >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}
// The window's processor time once it has stayed the same for 600 ms (the
// window draws nothing while nothing changes), or once `done` holds.
inline long settled_cpu_ticks(pid_t pid, std::chrono::milliseconds timeout, const std::function<bool()>& done = {}) {
  long last = cpu_ticks(pid);
  int still = 0;
  wait_for(
      [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const long now = cpu_ticks(pid);
        still = now == last ? still + 1 : 0;
        last = now;
        return still >= 3 || (done && done());
      },
      timeout);
  return last;
}

// What a window started with KORVANE_REPORT_STATE=1 reported after each
// frame that changed it (its lines in `log`): title, status and play position.
struct ReportedState {
  std::string title, status;
  long long position = 0;
};
inline std::vector<ReportedState> reported_states(const fs::path& log) {
  std::vector<ReportedState> out;
  std::istringstream in(read_file(log));
  for (std::string line; std::getline(in, line);) {
    if (!line.starts_with("state: ")) continue;
    line.erase(0, 7);
    const size_t a = line.find(" | "), b = line.rfind(" | ");
    if (a == std::string::npos || b == a) continue;
    out.push_back({line.substr(0, a), line.substr(a + 3, b - a - 3), std::atoll(line.c_str() + b + 3)});
  }
  return out;
}

// The first run of at least `min_len` pixels of `colour` (0xRRGGBB) along
// GUI row y of a window: its left end, in the window's pixels.
inline std::optional<int> first_run_of(Window w, const Geometry& g, double y, uint32_t colour, int min_len) {
  XImage* img = XGetImage(g_x.display, w, 0, static_cast<int>(y * kGuiZoom), g.w, 1, AllPlanes, ZPixmap);
  if (!img) return std::nullopt;
  std::optional<int> found;
  int run = 0;
  for (int x = 0; x < g.w && !found; ++x) {
    run = (XGetPixel(img, x, 0) & 0xFFFFFF) == colour ? run + 1 : 0;
    if (run == min_len) found = x - min_len + 1;
  }
  XDestroyImage(img);
  return found;
}

// Dialogs in the real window: the message box darkens the window behind
// its card (black at alpha 150: 105/255 of every colour is left).
inline int brightness(const std::array<int, 3>& c) { return c[0] + c[1] + c[2]; }

inline bool darkened(const std::array<int, 3>& shown, const std::array<int, 3>& plain) {
  for (int c = 0; c < 3; ++c)
    if (std::abs(shown[c] - plain[c] * 105 / 255) > 2) return false;
  return true;
}

// The window's top-left pixel once painted and steady for 300 ms.
inline std::optional<std::array<int, 3>> painted_corner(Window w) {
  std::optional<std::array<int, 3>> now;
  const bool steady = wait_for(
      [&] {
        auto before = window_pixel(w, 2, 2);
        std::this_thread::sleep_for(300ms);
        now = window_pixel(w, 2, 2);
        return before && now && *before == *now && brightness(*now) > 0;
      },
      20s);
  return steady ? now : std::nullopt;
}

// Waits until the window's corner shows `plain` darkened by a box.
inline bool wait_darkened(Window w, const std::array<int, 3>& plain) {
  return wait_for(
      [&] {
        auto p = window_pixel(w, 2, 2);
        return p && darkened(*p, plain);
      },
      10s);
}

// The message box's card found from the window's pixels (the card is far
// brighter than the darkened window and its shadow), and the point
// of its first Ghost button, at the left of the button row.
inline std::optional<std::pair<int, int>> ghost_button_point(Window w) {
  const Geometry g = geometry(w);
  const int cx = g.w / 2;
  const auto centre = window_pixel(w, cx, g.h / 2);
  if (!centre) return std::nullopt;
  const int card = brightness(*centre);
  int bottom = g.h / 2;
  while (bottom < g.h - 1) {
    auto p = window_pixel(w, cx, bottom + 1);
    if (!p || brightness(*p) * 10 < card * 7) break;
    ++bottom;
  }
  const int row = bottom - static_cast<int>(std::lround((18 + 16) * kGuiZoom));
  // From the window's left edge: the button labels on the row are dark.
  int left = 0;
  while (left < cx) {
    auto p = window_pixel(w, left, row);
    if (p && brightness(*p) * 10 >= card * 7) break;
    ++left;
  }
  return std::pair{g.x + left + static_cast<int>(std::lround((22 + 20) * kGuiZoom)), g.y + row};
}

inline bool xdotool(const std::vector<std::string>& args);

// Clicks the message box's first Ghost button ("Don\u2019t Save").
inline bool click_ghost_button(Window w) {
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto at = ghost_button_point(w);
  if (!at) return false;
  return xdotool({"mousemove", std::to_string(at->first), std::to_string(at->second), "sleep", "0.3", "click", "1"});
}

inline bool focus(Window w);

class WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!g_x.display && !g_x.start()) GTEST_FAIL() << "Xvfb could not start";
  }
  static void TearDownTestSuite() { g_x.stop(); }

  void SetUp() override {
    ASSERT_TRUE(g_x.display);
    char tmpl[] = "/tmp/korvane-window-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    registry = dir / "korvane-link";
  }
  void TearDown() override {
    for (pid_t p : started) {
      kill(p, SIGKILL);
      waitpid(p, nullptr, WNOHANG);
    }
    if (HasFailure()) std::cerr << "korvane output:\n" << read_file(dir / "korvane.log") << "\n";
    fs::remove_all(dir);
  }

  // `env` entries go over the test's own ("XDG_CONFIG_HOME=...").
  // `program`: another copy of the program, where a test needs one.
  pid_t start(std::vector<std::string> args = {}, const std::vector<std::string>& extra_env = {},
              const std::string& program = KORVANE_BIN) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string v(*e);
      if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("XDG_RUNTIME_DIR=", 0) == 0 || v.rfind("ASAN_OPTIONS=", 0) == 0 ||
          v.rfind("XDG_CONFIG_HOME=", 0) == 0 || v.rfind("DBUS_SESSION_BUS_ADDRESS=", 0) == 0)
        continue;
      env.push_back(v);
    }
    env.push_back("DISPLAY=:" + std::to_string(g_x.number));
    env.push_back("XDG_RUNTIME_DIR=" + dir.string());
    // Preferences and recent files of the test's own, never the user's.
    env.push_back("XDG_CONFIG_HOME=" + (dir / "config").string());
    // Leaks inside the system's X and D-Bus libraries are not ours.
    env.push_back("ASAN_OPTIONS=detect_leaks=0");
    // A session bus that is not there, so that the window system's D-Bus
    // start-up fails at once. Without one, libdbus forks to launch a bus;
    // under the sanitizers a fork while other threads allocate can leave the
    // child stuck on the allocator's lock, and the window waits for it.
    env.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + (dir / "no-session-bus").string());
    for (const std::string& e : extra_env) {
      std::string key = e.substr(0, e.find('=') + 1);
      std::erase_if(env, [&](const std::string& v) { return v.rfind(key, 0) == 0; });
      env.push_back(e);
    }
    args.insert(args.begin(), program);
    pid_t pid = spawn(args, env, dir / "korvane.log");
    started.push_back(pid);
    return pid;
  }

  // The PATH entry of a folder whose "gsettings" prefers the given scheme:
  // the window takes its theme from that desktop setting.
  std::string theme_path(bool dark) {
    const fs::path bin = dir / (dark ? "dark-bin" : "light-bin");
    fs::create_directories(bin);
    const fs::path tool = bin / "gsettings";
    std::ofstream(tool) << "#!/bin/sh\necho \"org.gnome.desktop.interface color-scheme '"
                        << (dark ? "prefer-dark" : "prefer-light") << "'\"\n";
    chmod(tool.c_str(), 0755);
    const char* path = std::getenv("PATH");
    return "PATH=" + bin.string() + ":" + (path ? path : "/usr/bin:/bin");
  }

  // Stored preferences that choose JACK (the JackServer the test starts).
  void choose_jack() {
    fs::create_directories(dir / "config" / "korvane");
    std::ofstream(dir / "config" / "korvane" / "settings.json") << R"({"audio_system": "asio"})";
  }
  // A fresh window of the program on that JACK server, with the desktop
  // preferring the given scheme: none unless it came up, published its
  // presence, took the focus and shows the theme's background.
  struct Opened {
    pid_t pid;
    Window window;
    Geometry geometry;
  };
  std::optional<Opened> open_in_theme(bool dark, const std::string& jack_server,
                                      std::vector<std::string> extra_env = {}) {
    extra_env.push_back("JACK_DEFAULT_SERVER=" + jack_server);
    extra_env.push_back(theme_path(dark));
    const pid_t pid = start({}, extra_env);
    const auto w = wait_window(pid, kTitle);
    if (!w || !wait_presence(pid)) return std::nullopt;
    const Opened out{pid, *w, geometry(*w)};
    if (!focus(*w)) return std::nullopt;
    const uint32_t bg = dark ? 0x1B1F27 : 0xF6F7F9;
    const bool themed = wait_for(
        [&] {
          auto c = window_pixel(*w, static_cast<int>(600 * kGuiZoom), static_cast<int>(3 * kGuiZoom));
          return c && static_cast<uint32_t>(((*c)[0] << 16) | ((*c)[1] << 8) | (*c)[2]) == bg;
        },
        15s);
    return themed ? std::optional<Opened>(out) : std::nullopt;
  }

  // The window of `pid` once it shows `title`.
  std::optional<Window> wait_window(pid_t pid, const std::string& title) {
    std::optional<Window> w;
    wait_for(
        [&] {
          w = window_of(pid);
          return w && utf8_property(*w, "_NET_WM_NAME") == title;
        },
        60s);
    if (w && utf8_property(*w, "_NET_WM_NAME") == title) return w;
    return std::nullopt;
  }

  // The presence file of `pid` once it carries a position.
  std::optional<PresenceRecord> wait_presence(pid_t pid) {
    std::optional<PresenceRecord> rec;
    wait_for(
        [&] {
          rec = parse_presence(read_file(registry / std::to_string(pid)));
          return rec && rec->position;
        },
        30s);
    return rec;
  }

  void close_and_wait(pid_t pid, Window w) {
    close_window(w);
    auto code = wait_exit(pid, 30s);
    ASSERT_TRUE(code) << "the window did not close";
    EXPECT_EQ(*code, 0);
    std::erase(started, pid);
  }

  fs::path dir, registry;
  std::vector<pid_t> started;
};


// Runs xdotool on the test's display; true when it succeeded. It reads
// text to type in a UTF-8 locale.
inline bool xdotool(const std::vector<std::string>& args) {
  std::vector<std::string> argv{"xdotool"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<std::string> env{"DISPLAY=:" + std::to_string(g_x.number), "LC_ALL=C.UTF-8"};
  pid_t pid = spawn(argv, env, "/dev/null");
  return pid > 0 && wait_exit(pid, 10s) == 0;
}

// Focuses the window, moves the pointer into it and waits a moment, as a
// person would before pressing a key (there is no window manager here).
inline bool focus(Window w) {
  Geometry g = geometry(w);
  return xdotool({"windowfocus", "--sync", std::to_string(w)}) &&
         xdotool({"mousemove", std::to_string(g.x + g.w / 2), std::to_string(g.y + g.h / 2), "sleep", "0.3"});
}

// Presses a key or chord on the focused window ("ctrl+z", "space").
inline bool press_key(const std::string& chord) { return xdotool({"key", chord}); }

// The text on the display's CLIPBOARD as xclip reads it; none when nobody
// owns it or the owner does not answer. `scratch` receives xclip's output.
inline std::optional<std::string> clipboard_text(const fs::path& scratch) {
  fs::remove(scratch);
  std::vector<std::string> env{"DISPLAY=:" + std::to_string(g_x.number)};
  pid_t pid = spawn({"xclip", "-o", "-selection", "clipboard"}, env, scratch);
  if (pid <= 0) return std::nullopt;
  const std::optional<int> code = wait_exit(pid, 5s);
  if (!code) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return std::nullopt;
  }
  if (*code != 0) return std::nullopt;
  return read_file(scratch);
}

// Puts `text` on the display's CLIPBOARD, owned by an xclip of its own that
// serves it until another client takes the selection. Returns once it
// serves it: xclip's first process ends before the one it leaves behind
// has told the server it owns the selection.
inline bool set_clipboard_text(const std::string& text, const fs::path& scratch) {
  std::ofstream(scratch, std::ios::binary) << text;
  std::vector<std::string> env{"DISPLAY=:" + std::to_string(g_x.number)};
  pid_t pid = spawn({"xclip", "-i", "-selection", "clipboard", scratch.string()}, env, "/dev/null");
  if (pid <= 0 || wait_exit(pid, 5s) != 0) return false;
  const fs::path served = scratch.string() + ".served";
  return wait_for([&] { return clipboard_text(served) == text; }, 10s);
}


}  // namespace korvane::window_test
