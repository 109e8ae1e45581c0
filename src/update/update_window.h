#pragma once
// What the Software update window shows in each state and what its buttons
// and Enter ask for. The dialog frame draws it and carries the request out.
#include <optional>
#include <string>
#include <vector>

#include "update/update_state.h"

namespace korvane {

struct UpdateWindowLine {
  std::string text;
  bool danger = false;  // the failure's heading
};

struct UpdateWindowContent {
  std::vector<UpdateWindowLine> lines;
  bool progress = false;  // the busy row "Downloading and installing..."
  std::vector<std::string> buttons;
};

// `unsaved`: the window holds audio not saved (document or takes); `site`
// the update site, whose host the failure names.
UpdateWindowContent update_window_content(const UpdateState& state, bool unsaved, const std::string& site);

struct UpdateWindowRequest {
  enum Kind { None, Install, Restart, Close } kind = None;
  UpdateInfo info;  // Install
};

// The request of a click on button `clicked` or of Enter (the first button).
UpdateWindowRequest update_window_request(const UpdateState& state, bool unsaved, std::optional<size_t> clicked,
                                          bool enter);

// The host of an address: between "://" and the next "/", ":" or the end.
std::string site_host(const std::string& site);

}  // namespace korvane
