// The Software update window on real ImGui frames: its title, Enter as the
// first button, and Escape kept from closing it during the install.
#include "ui/imgui/update_window.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "support/imgui_harness.h"

namespace korvane {
namespace {

using testing::ImGuiHarness;

struct UpdateWindowTest : ::testing::Test {
  UpdateWindowTest() {
    UpdateSetup setup;
    setup.run = [](const std::string& p, const std::vector<std::string>&, const CommandLimits&) {
      return CommandOutput{p + " is not run here", {}};
    };
    app.update_status = std::make_shared<UpdateWorker>(setup);
    gui.widgets = [this] { open = draw_update_window(app, gui.shell, enter, escape); };
  }
  AppState app;
  ImGuiHarness gui;
  bool enter = false, escape = false, open = true;
};

TEST_F(UpdateWindowTest, EnterStartsTheInstallAndEscapeWaitsForIt) {
  app.update_status->set({UpdateState::Available{{"1.11.0", "k.tar", "00", {"Faster"}}}});
  gui.frame();
  gui.frame();  // a window sized by its contents takes its size in the next frame
  ImGuiWindow* w = ImGui::FindWindowByName("Software update");
  ASSERT_TRUE(w);
  EXPECT_GE(w->Size.x, 360.0f * gui.shell.zoom());
  EXPECT_TRUE(open);
  enter = true;
  gui.frame();
  EXPECT_TRUE(open);
  EXPECT_FALSE(app.update_status->snapshot().is<UpdateState::Available>()) << "the install started";
  app.update_status->set({UpdateState::Installing{}});
  enter = false;
  escape = true;
  gui.frame();
  EXPECT_TRUE(open) << "Escape does nothing while installing";
  app.update_status->set({UpdateState::UpToDate{}});
  gui.frame();
  EXPECT_FALSE(open);
}

}  // namespace
}  // namespace korvane
