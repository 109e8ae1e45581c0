/*
 * Table tests for the pure functions behind the update window. update_window_content turns a
 * state, an unsaved-work flag and the site address into text lines, buttons and a progress flag.
 * update_window_request turns the same state and flag, plus a clicked button index or Enter, into
 * a request kind. site_host takes the host out of the site address.
 */
#include "update/update_window.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

using S = UpdateState;
using Lines = std::vector<std::string>;
using Buttons = std::vector<std::string>;

// Keeps only each line's text, so the tables compare words while the danger flags are checked on
// their own at 113.
Lines texts(const UpdateWindowContent& c) {
  Lines out;
  for (const auto& l : c.lines) out.push_back(l.text);
  return out;
}

TEST(UpdateWindow, OneTableByState) {
  // The two notes come back as bullet lines in the "available" row.
  const UpdateInfo info{"1.11.0", "k.tar", "00", {"Faster", "Fixes"}};
  struct Case {
    const char* what;
    UpdateState state;
    bool unsaved;
    Lines lines;
    Buttons buttons;
    bool progress = false;
  };
  // The 1.10.0 in the expected lines is not among the arguments at 109, so these rows depend on
  // the version update_window_content knows itself. Idle and Checking read the same, Installing
  // has no lines and only progress, and unsaved work turns "Restart now / Later" into a single OK.
  const std::vector<Case> cases = {
      {"idle", {S::Idle{}}, false, {"Checking for a new version..."}, {}},
      {"checking", {S::Checking{}}, false, {"Checking for a new version..."}, {}},
      {"up to date", {S::UpToDate{}}, false, {"Korvane 1.10.0 is the latest version."}, {"OK"}},
      {"available",
       {S::Available{info}},
       false,
       {"Korvane 1.11.0 is available", "You have 1.10.0.", "\u2022  Faster", "\u2022  Fixes"},
       {"Update now", "Later"}},
      {"installing", {S::Installing{}}, false, {}, {}, true},
      {"installed", {S::Installed{"1.11.0"}}, false, {"Korvane 1.11.0 is installed.", "Restart Korvane to start using it."},
       {"Restart now", "Later"}},
      {"installed, unsaved audio",
       {S::Installed{"1.11.0"}},
       true,
       {"Korvane 1.11.0 is installed.", "Save your work, then restart Korvane to use it."},
       {"OK"}},
      {"failed",
       {S::Failed{"curl: (6) Could not resolve host"}},
       false,
       {"The update did not finish", "curl: (6) Could not resolve host",
        "You can also download the latest version from korvane.org."},
       {"OK"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The failed row's last line names korvane.org, which is what site_host gives for this
    // address.
    UpdateWindowContent got = update_window_content(c.state, c.unsaved, "https://korvane.org/update");
    EXPECT_EQ(texts(got), c.lines);
    EXPECT_EQ(got.buttons, c.buttons);
    EXPECT_EQ(got.progress, c.progress);
    // Only the first line of the failed case may be marked danger; every other line in every row
    // must not be.
    for (size_t i = 0; i < got.lines.size(); ++i) EXPECT_EQ(got.lines[i].danger, c.what == std::string("failed") && i == 0);
  }
}

TEST(UpdateWindow, EnterIsTheFirstButton) {
  using R = UpdateWindowRequest;
  const UpdateInfo info{"1.11.0", "k.tar", "00", {}};
  struct Case {
    UpdateState state;
    bool unsaved;
    std::optional<size_t> clicked;
    bool enter;
    R::Kind want;
  };
  // Enter acts as the first button: Install for Available, Restart for Installed, Close when
  // unsaved work leaves only OK. A click wins over Enter (row with 1 and true gives Close). States
  // without buttons, or neither input, give None.
  const std::vector<Case> cases = {
      {{S::Available{info}}, false, std::nullopt, true, R::Install},
      {{S::Available{info}}, false, 0, false, R::Install},
      {{S::Available{info}}, false, 1, false, R::Close},
      {{S::Installed{"1.11.0"}}, false, std::nullopt, true, R::Restart},
      {{S::Installed{"1.11.0"}}, true, std::nullopt, true, R::Close},
      {{S::Installed{"1.11.0"}}, false, 1, true, R::Close},
      {{S::UpToDate{}}, false, std::nullopt, true, R::Close},
      {{S::Failed{"x"}}, false, 0, false, R::Close},
      {{S::Checking{}}, false, std::nullopt, true, R::None},
      {{S::Installing{}}, false, std::nullopt, true, R::None},
      {{S::UpToDate{}}, false, std::nullopt, false, R::None},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    R r = update_window_request(c.state, c.unsaved, c.clicked, c.enter);
    EXPECT_EQ(r.kind, c.want) << "case " << i;
    // The Install request must carry the offered info, so the install uses the same file and
    // digest the window showed.
    if (r.kind == R::Install) {
      EXPECT_EQ(r.info, info);
    }
  }
}

// The scheme, port and path are all dropped.
TEST(UpdateWindow, SiteHost) {
  EXPECT_EQ(site_host("https://korvane.org/update"), "korvane.org");
  EXPECT_EQ(site_host("https://127.0.0.1:8443"), "127.0.0.1");
  EXPECT_EQ(site_host("https://example.com"), "example.com");
}

}  // namespace
}  // namespace korvane
