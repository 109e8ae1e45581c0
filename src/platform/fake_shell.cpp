/*
 * Logs the shell calls that carry values as lines of a keyword followed by the values, so tests
 * can compare them whole or pick them out by prefix.
 */
#include "platform/fake_shell.h"

#include <fmt/format.h>

namespace korvane {

void FakeShell::set_outer_position(Vec2 p) { log.push_back(fmt::format("position {} {}", p.x, p.y)); }
void FakeShell::set_inner_size(Vec2 s) { log.push_back(fmt::format("size {} {}", s.x, s.y)); }
void FakeShell::set_min_inner_size(Vec2 s) { log.push_back(fmt::format("min_size {} {}", s.x, s.y)); }

void FakeShell::request_repaint_after(std::chrono::milliseconds delay) {
  log.push_back(fmt::format("repaint_after {}", delay.count()));
}

void FakeShell::request_check_after(std::chrono::milliseconds delay) {
  log.push_back(fmt::format("check_after {}", delay.count()));
}

void FakeShell::set_zoom(float z) {
  // Stored first, so zoom() answers with the new value.
  zoom_factor = z;
  log.push_back(fmt::format("zoom {}", z));
}

std::vector<std::string> FakeShell::logged(const std::string& prefix) const {
  std::vector<std::string> out;
  for (const auto& l : log)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

}  // namespace korvane
