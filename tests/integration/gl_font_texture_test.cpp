// The one-channel font texture against the toolkit backend's RGBA one, in a
// real OpenGL context on a virtual X server: the same text drawn through
// each reads back as the same pixels.
#include <SDL.h>
#include <SDL_opengl.h>
#include <imgui_impl_opengl3.h>

#include <functional>

#include "integration/window_harness.h"
#include "platform/gl_font_texture.h"
#include "platform/glyph_supply.h"

namespace korvane {
namespace {

using window_test::g_x;

constexpr int kWidth = 320, kHeight = 120;

// One frame of the toolkit with `content` on its foreground, read back.
std::vector<uint8_t> draw_frame(const std::function<void(ImDrawList*)>& content) {
  ImGui_ImplOpenGL3_NewFrame();
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = ImVec2(kWidth, kHeight);
  io.DeltaTime = 1.0f / 60;
  ImGui::NewFrame();
  content(ImGui::GetForegroundDrawList());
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

std::vector<uint8_t> draw_text() {
  return draw_frame([](ImDrawList* list) {
    list->AddText(ImVec2(4, 4), IM_COL32(255, 255, 255, 255), "Korvane 0.5 dB");
    list->AddText(nullptr, 40.0f, ImVec2(4, 30), IM_COL32(250, 180, 60, 200), "Ag|take 3");
    list->AddLine(ImVec2(0, 100), ImVec2(kWidth, 110), IM_COL32(90, 200, 255, 255), 1.5f);
  });
}

// A hidden window with an OpenGL context and the toolkit on the virtual display.
struct GlSession {
  SDL_Window* window = nullptr;
  SDL_GLContext gl = nullptr;
  bool start() {
    if (!g_x.display && !g_x.start()) return false;
    setenv("DISPLAY", (":" + std::to_string(g_x.number)).c_str(), 1);
    // No session bus: libdbus would otherwise launch one for SDL.
    const auto no_bus = std::filesystem::temp_directory_path() / "korvane-no-session-bus";
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + no_bus.string()).c_str(), 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
    window = SDL_CreateWindow("font texture", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window) return false;
    gl = SDL_GL_CreateContext(window);
    if (!gl) return false;
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    install_font_set(kBuiltInFontZoom);
    return ImGui_ImplOpenGL3_Init("#version 150");
  }
  ~GlSession() {
    if (ImGui::GetCurrentContext()) {
      ImGui_ImplOpenGL3_Shutdown();
      ImGui::DestroyContext();
    }
    if (gl) SDL_GL_DeleteContext(gl);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
    g_x.stop();
  }
};

TEST(GlFontTexture, OneChannelDrawsAsTheBackendsRgba) {
  GlSession session;
  ASSERT_TRUE(session.start()) << SDL_GetError();
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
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
}

// Text in the fonts' first glyphs and in glyphs added later.
std::vector<uint8_t> draw_names(const char* names) {
  return draw_frame([&](ImDrawList* list) {
    list->AddText(nullptr, 24.0f, ImVec2(4, 40), IM_COL32(255, 255, 255, 255), names);
  });
}

TEST(GlFontTexture, GlyphsAddedAsRowsDrawAsTheWholeTextureSentAgain) {
  GlSession session;
  ASSERT_TRUE(session.start()) << SDL_GetError();
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  GLuint ours = create_gui_device_objects();
  ASSERT_NE(ours, 0u);
  GlyphSupply glyphs;
  glyphs.set_texture_limit(gui_texture_size_limit());
  const auto supply = [&](const char* text) {
    glyphs.update(atlas, {});
    glyphs.note_text(text, atlas.Fonts[0]);
    glyphs.update(atlas, {});
    glyphs.wait();
    const AtlasChange change = glyphs.update(atlas, {});
    ours = update_gui_font_texture(ours, change);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return change;
  };
  const char* names = "Ab 日本語 Жук";
  EXPECT_TRUE(supply("日本").resized);  // the first glyphs make room
  const AtlasChange rows = supply("語Жук");  // these fit in it
  EXPECT_FALSE(rows.resized);
  EXPECT_FALSE(rows.rows.empty());
  EXPECT_LE(atlas.TexHeight, gui_texture_size_limit());
  const std::vector<uint8_t> sent_as_rows = draw_names(names);
  ours = replace_gui_font_texture(ours);
  const std::vector<uint8_t> sent_whole = draw_names(names);
  EXPECT_TRUE(sent_as_rows == sent_whole);
  // The added glyphs have ink: far more than the Latin letters alone.
  const auto lit = [](const std::vector<uint8_t>& p) {
    size_t n = 0;
    for (size_t i = 0; i < p.size(); i += 4) n += p[i] > 128;  // red: the text is white, the ground dark
    return n;
  };
  EXPECT_GT(lit(sent_as_rows), 2 * lit(draw_names("Ab")));
  glDeleteTextures(1, &ours);
}

}  // namespace
}  // namespace korvane
