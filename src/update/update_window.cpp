/*
 * Maps each update state to the window's lines, busy row and buttons, and maps a click or Enter to
 * a request. Visit is the std::visit visitor that builds the content. update_window_request
 * rebuilds that same content and acts on the chosen button's label, so the labels in both places
 * must stay in step.
 */
#include "update/update_window.h"

namespace korvane {

namespace {

struct Visit {
  bool unsaved;
  const std::string& site;

  // Idle shows the same text as Checking, with no buttons.
  UpdateWindowContent operator()(const UpdateState::Idle&) const { return checking(); }
  UpdateWindowContent operator()(const UpdateState::Checking&) const { return checking(); }
  UpdateWindowContent operator()(const UpdateState::UpToDate&) const {
    return {{{"Korvane " + std::string(kOwnVersion) + " is the latest version."}}, false, {"OK"}};
  }
  UpdateWindowContent operator()(const UpdateState::Available& a) const {
    UpdateWindowContent c{{{"Korvane " + a.info.version + " is available"}, {"You have " + std::string(kOwnVersion) + "."}},
                          false,
                          {"Update now", "Later"}};
    // Each published note becomes its own bulleted line, after the two heading lines.
    for (const auto& note : a.info.notes) c.lines.push_back({"\u2022  " + note});
    return c;
  }
  UpdateWindowContent operator()(const UpdateState::Installing&) const { return {{}, true, {}}; }
  UpdateWindowContent operator()(const UpdateState::Installed& i) const {
    const std::string head = "Korvane " + i.version + " is installed.";
    // With unsaved audio the only button is OK, so this window offers no restart.
    if (unsaved) return {{{head}, {"Save your work, then restart Korvane to use it."}}, false, {"OK"}};
    return {{{head}, {"Restart Korvane to start using it."}}, false, {"Restart now", "Later"}};
  }
  UpdateWindowContent operator()(const UpdateState::Failed& f) const {
    return {{{"The update did not finish", true},
             {f.message},
             {"You can also download the latest version from " + site_host(site) + "."}},
            false,
            {"OK"}};
  }
  static UpdateWindowContent checking() { return {{{"Checking for a new version..."}}, false, {}}; }
};

}  // namespace

std::string site_host(const std::string& site) {
  auto start = site.find("://");
  start = start == std::string::npos ? 0 : start + 3;
  auto end = site.find_first_of("/:", start);
  return site.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

UpdateWindowContent update_window_content(const UpdateState& state, bool unsaved, const std::string& site) {
  return std::visit(Visit{unsaved, site}, state.value);
}

UpdateWindowRequest update_window_request(const UpdateState& state, bool unsaved, std::optional<size_t> clicked,
                                          bool enter) {
  // The site only enters the Failed text and never a label, so an empty one is enough to find the
  // buttons.
  const UpdateWindowContent c = update_window_content(state, unsaved, "");
  // Enter with no click picks the first button: "Update now", "Restart now" or "OK". In Checking
  // or Installing there are no buttons, so Enter does nothing.
  if (!clicked && enter && !c.buttons.empty()) clicked = 0;
  if (!clicked || *clicked >= c.buttons.size()) return {};
  const std::string& label = c.buttons[*clicked];
  // Only Available offers "Update now", so std::get finds that alternative here.
  if (label == "Update now") return {UpdateWindowRequest::Install, std::get<UpdateState::Available>(state.value).info};
  if (label == "Restart now") return {UpdateWindowRequest::Restart, {}};
  // Every other label, "OK" or "Later", closes the window.
  return {UpdateWindowRequest::Close, {}};
}

}  // namespace korvane
