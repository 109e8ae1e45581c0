#pragma once
// A current Dear ImGui context with the program's fonts baked at `zoom`,
// made once per benchmark program, for painting into headless draw lists.
#include <imgui.h>

#include "platform/fonts.h"

namespace korvane::bench {

inline void headless_gui(float zoom, ImVec2 display) {
  static bool ready = [&] {
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    // As the window's OpenGL 3.2 renderer: a draw list may pass 65,536 vertices.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    io.DisplaySize = display;
    io.DeltaTime = 1.0f / 60.0f;
    install_font_set(zoom);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    ImGui::NewFrame();  // a current font for the painter's text
    return true;
  }();
  (void)ready;
}

}  // namespace korvane::bench
