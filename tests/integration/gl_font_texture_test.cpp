// The one-channel font texture against the toolkit backend's RGBA one, in a
// real OpenGL context on a virtual X server: the same text drawn through
// each reads back as the same pixels.
#include <SDL.h>
#include <SDL_opengl.h>
#include <imgui_impl_opengl3.h>

#include "integration/window_harness.h"
#include "platform/gl_font_texture.h"

namespace korvane {
namespace {

using window_test::g_x;

constexpr int kWidth = 320, kHeight = 120;

std::vector<uint8_t> draw_text() {
  ImGui_ImplOpenGL3_NewFrame();
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(kWidth, kHeight);
  io.DeltaTime = 1.0f / 60;
  ImGui::NewFrame();
  ImDrawList* list = ImGui::GetForegroundDrawList();
  list->AddText(ImVec2(4, 4), IM_COL32(255, 255, 255, 255), "Korvane 0.5 dB");
  list->AddText(nullptr, 40.0f, ImVec2(4, 30), IM_COL32(250, 180, 60, 200), "Ag|take 3");
  list->AddLine(ImVec2(0, 100), ImVec2(kWidth, 110), IM_COL32(90, 200, 255, 255), 1.5f);
  ImGui::Render();
  glViewport(0, 0, kWidth, kHeight);
  glClearColor(0.1f, 0.12f, 0.15f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

TEST(GlFontTexture, OneChannelDrawsAsTheBackendsRgba) {
  if (!g_x.display && !g_x.start()) GTEST_FAIL() << "Xvfb could not start";
  setenv("DISPLAY", (":" + std::to_string(g_x.number)).c_str(), 1);
  // No session bus: libdbus would otherwise launch one for SDL.
  const auto no_bus = std::filesystem::temp_directory_path() / "korvane-no-session-bus";
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + no_bus.string()).c_str(), 1);
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
  SDL_Window* window = SDL_CreateWindow("font texture", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  SDL_GLContext gl = SDL_GL_CreateContext(window);
  ASSERT_NE(gl, nullptr) << SDL_GetError();
  ImGui::CreateContext();
  ImGui::GetIO().IniFilename = nullptr;
  install_font_set(kBuiltInFontZoom);
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 150"));

  const GLuint ours = create_gui_device_objects();
  ASSERT_NE(ours, 0u) << "the software driver swizzles";
  EXPECT_EQ(atlas.TexID, reinterpret_cast<ImTextureID>(static_cast<intptr_t>(ours)));
  EXPECT_EQ(atlas.TexPixelsRGBA32, nullptr) << "no RGBA copy of the atlas";
  const std::vector<uint8_t> one_channel = draw_text();

  // The backend's own texture: the atlas as white RGBA pixels.
  glDeleteTextures(1, &ours);
  ASSERT_TRUE(ImGui_ImplOpenGL3_CreateFontsTexture());
  const std::vector<uint8_t> rgba = draw_text();

  EXPECT_TRUE(one_channel == rgba);
  const size_t lit = std::count_if(rgba.begin(), rgba.end(), [](uint8_t v) { return v > 128; });
  EXPECT_GT(lit, 1000u) << "the text is drawn";

  ImGui_ImplOpenGL3_Shutdown();
  ImGui::DestroyContext();
  SDL_GL_DeleteContext(gl);
  SDL_DestroyWindow(window);
  SDL_Quit();
  g_x.stop();
}

}  // namespace
}  // namespace korvane
