#pragma once
// Projects made for the save tests, and what tells two of them apart.
#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/app_state.h"
#include "project/project_file.h"
#include "project_test_support.h"

namespace korvane::test {

// Takes (number, frames), the last on the timeline, every title tagged
// ("{tag} {number}").
inline ProjectSave project_of(const std::vector<std::pair<uint32_t, uint64_t>>& takes, const std::string& tag) {
  ProjectSave save;
  for (const auto& [no, frames] : takes)
    save.kept_takes.push_back({no, make_test_doc(frames, 44100, tag + " " + std::to_string(no))});
  save.current = save.kept_takes.back();
  save.kept_takes.pop_back();
  save.take_counter = save.current.number;
  save.shared_markers = SharedMarkers{44100, {}};
  return save;
}

// Each take's number, title and length, sorted.
using Signature = std::vector<std::tuple<uint32_t, std::string, uint64_t>>;

inline Signature sorted(Signature s) {
  std::sort(s.begin(), s.end());
  return s;
}

inline Signature signature_of(const LoadedProject& p) {
  Signature s{{p.current, p.doc.title, p.doc.length()}};
  for (const LoadedTake& t : p.takes) s.emplace_back(t.no, t.doc.title, t.doc.length());
  return sorted(std::move(s));
}

inline Signature signature_of(const ProjectSave& save) {
  Signature s{{save.current.number, save.current.doc->title, save.current.doc->length()}};
  for (const ProjectTake& t : save.kept_takes) s.emplace_back(t.number, t.doc->title, t.doc->length());
  return sorted(std::move(s));
}

inline Signature signature_of(const AppState& app) {
  Signature s{{app.current_take, app.doc->title, app.doc->length()}};
  for (const Take& t : app.takes) s.emplace_back(t.number, t.doc->title, t.doc->length());
  return sorted(std::move(s));
}

// The error box's text, or "(no dialog)".
inline std::string dialog_text(const AppState& app) {
  return app.dialog ? std::get<Dialog::Error>(app.dialog->kind).message : std::string("(no dialog)");
}

}  // namespace korvane::test
