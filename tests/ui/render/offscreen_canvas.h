#pragma once
// The main canvas rendered for real: a private Xvfb display, an SDL window
// with an OpenGL 3 context, Dear ImGui with the window's fonts, and the
// canvas painted through the ImGui painter. The pixels are read back from
// the frame just drawn.
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "ui/main_canvas.h"

struct SDL_Window;

namespace korvane::testing {

struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // rows top first
  Rgba at(int x, int y) const {
    const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
};

class OffscreenCanvas {
 public:
  // A window of width × height desktop points, or null with the reason in
  // `why` where no X server can be started or no GL context made.
  static std::unique_ptr<OffscreenCanvas> open(int width, int height, std::string& why);
  ~OffscreenCanvas();

  // Paints the canvas over the whole window and returns what is on screen.
  Pixels render(AppState& app, CanvasLayers& layers);
  // Clears the window to `background`, lets `paint` draw through the ImGui
  // painter (GUI points, pictures in the window's OpenGL textures) and
  // returns what is on screen. With `on_ground` the painter is told the
  // colour it starts on, as the window's is.
  Pixels render(Rgba background, const std::function<void(Painter&, UiRect area)>& paint, bool on_ground = false);

 private:
  OffscreenCanvas() = default;
  struct Textures;
  pid_t xvfb_ = -1;
  SDL_Window* window_ = nullptr;
  void* gl_ = nullptr;
  bool imgui_ = false;
  std::unique_ptr<Textures> textures_;
  int width_ = 0;
  int height_ = 0;
};

bool write_png(const std::string& path, const Pixels& px);

}  // namespace korvane::testing
