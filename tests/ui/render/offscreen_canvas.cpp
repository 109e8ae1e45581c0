/*
 * Brings up a private Xvfb server, points SDL at it, opens an OpenGL 3.2 core window, and starts
 * Dear ImGui with the window's fonts, so the real ImGui painter can draw into a hidden frame.
 * open() returns a half-built object on failure only through the destructor, which undoes whatever
 * succeeded: textures first, then ImGui, the GL context, the window and finally Xvfb. Each render
 * starts an ImGui frame, lets a callback paint on the background draw list, clears to the ground
 * colour, draws, and reads the back buffer into top-first RGBA rows before swapping. write_png
 * stores those rows as 8-bit RGBA.
 */
#include "offscreen_canvas.h"

#include <SDL.h>
#include <SDL_opengl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/fonts.h"
#include "platform/shell.h"
#include "ui/imgui/gl_texture_store.h"
#include "ui/imgui/imgui_painter.h"

// The process environment passed to the spawned Xvfb so it sees the same variables.
extern char** environ;

namespace korvane::testing {

// Kept behind a pointer so the header need not include the GL texture store; it must be destroyed
// while the GL context is current.
struct OffscreenCanvas::Textures {
  GlTextureStore store;
};

namespace {

// Starts Xvfb on a display it picks itself and returns its pid, or -1.
pid_t start_xvfb(std::string& display) {
  // fds[1] is handed to Xvfb through -displayfd and fds[0] is read here for the number it picks.
  int fds[2];
  if (pipe(fds) != 0) return -1;
  std::string fd = std::to_string(fds[1]);
  const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1200x24", "-nolisten", "tcp", nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // The child closes the read end; its stderr goes to /dev/null so server chatter stays out of the
  // test output.
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, "Xvfb", &fa, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&fa);
  // The parent closes its copy of the write end, so if Xvfb dies without writing, the read below
  // sees end of file instead of blocking.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return -1;
  }
  // Xvfb writes the display number once it accepts connections.
  std::string number;
  // Each byte may wait up to 10 seconds; the loop stops at a newline, a timeout, an error or end
  // of file.
  pollfd p{fds[0], POLLIN, 0};
  char c;
  while (poll(&p, 1, 10'000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  // No number means the server never became ready, so it is stopped and reaped rather than left
  // running.
  if (number.empty()) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return -1;
  }
  display = ":" + number;
  return pid;
}

}  // namespace

// Any early return drops c, whose destructor stops Xvfb and frees whatever was already created.
std::unique_ptr<OffscreenCanvas> OffscreenCanvas::open(int width, int height, std::string& why) {
  std::unique_ptr<OffscreenCanvas> c(new OffscreenCanvas);
  std::string display;
  c->xvfb_ = start_xvfb(display);
  if (c->xvfb_ < 0) {
    why = "no X server: Xvfb could not be started";
    return nullptr;
  }
  // Sets DISPLAY for the whole process, so later X clients in this process also use the private
  // server.
  setenv("DISPLAY", display.c_str(), 1);
  // Forces the X11 driver so SDL does not pick another video backend that would ignore DISPLAY.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    why = std::string("SDL video did not start: ") + SDL_GetError();
    return nullptr;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // The window is created shown because a GL context needs a real drawable on the X server.
  c->window_ = SDL_CreateWindow("canvas", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
  if (c->window_) c->gl_ = SDL_GL_CreateContext(c->window_);
  if (!c->gl_) {
    why = std::string("no OpenGL 3 context: ") + SDL_GetError();
    return nullptr;
  }
  // The context must be current before ImGui's OpenGL backend and the texture store create GL
  // objects.
  SDL_GL_MakeCurrent(c->window_, c->gl_);
  c->width_ = width;
  c->height_ = height;
  ImGui::CreateContext();
  c->imgui_ = true;
  ImGuiIO& io = ImGui::GetIO();
  // No imgui.ini is read or written, so every run starts from the same ImGui state.
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
  // A scale of 1 keeps one framebuffer pixel per display unit, so the width and height passed in
  // are pixels.
  io.DisplayFramebufferScale = ImVec2(1.0f, 1.0f);
  install_font_set(kGuiZoom);
  // GLSL 150 is the shader version that matches the requested OpenGL 3.2 core profile.
  ImGui_ImplOpenGL3_Init("#version 150");
  c->textures_ = std::make_unique<Textures>();
  return c;
}

OffscreenCanvas::~OffscreenCanvas() {
  textures_.reset();  // while the OpenGL context lives
  if (imgui_) {
    ImGui_ImplOpenGL3_Shutdown();
    ImGui::DestroyContext();
  }
  if (gl_) SDL_GL_DeleteContext(gl_);
  if (window_) SDL_DestroyWindow(window_);
  // No SDL_Quit: it would unload the D-Bus library whose connection SDL never
  // frees, leaving leaks that name no library to suppress (render/lsan.supp).
  if (xvfb_ > 0) {
    kill(xvfb_, SIGTERM);
    waitpid(xvfb_, nullptr, 0);
  }
}

// Paints through the main view with an empty pointer frame, so no hover or drag state shows in the
// image.
Pixels OffscreenCanvas::render(AppState& app, CanvasLayers& layers) {
  // The central panel's fill, as in the window, under what the canvas paints.
  return render(theme_palette(app.dark).bg,
                [&](Painter& painter, UiRect area) {
                  PointerFrame no_pointer;
                  draw_main_view(app, painter, area, layers, no_pointer);
                });
}

// Each call is one whole ImGui frame: the painter records into the background draw list during
// paint, and GL only draws it after ImGui::Render.
Pixels OffscreenCanvas::render(Rgba bg, const std::function<void(Painter&, UiRect)>& paint, bool on_ground) {
  ImGuiIO& io = ImGui::GetIO();
  // ImGui rejects a frame whose time step is not positive, so a fixed 60 Hz step is supplied.
  io.DeltaTime = 1.0f / 60.0f;
  ImGui_ImplOpenGL3_NewFrame();
  ImGui::NewFrame();
  ImGuiPainter painter(ImGui::GetBackgroundDrawList(), kGuiZoom, &textures_->store);
  // With on_ground the painter knows the colour glClear will lay down below, matching what the
  // live window tells it.
  if (on_ground) painter.assume_cleared_to(bg);
  // The area is in GUI points, so at a zoom of 2 a 1167 by 480 window gives 583.5 by 240.
  paint(painter, UiRect{0, 0, static_cast<float>(width_) / kGuiZoom, static_cast<float>(height_) / kGuiZoom});
  ImGui::Render();
  glViewport(0, 0, width_, height_);
  glClearColor(bg.r / 255.0f, bg.g / 255.0f, bg.b / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  // Waits for all drawing to finish before the pixels are read back.
  glFinish();
  Pixels px{width_, height_, std::vector<uint8_t>(static_cast<size_t>(width_) * height_ * 4)};
  std::vector<uint8_t> flipped(px.rgba.size());
  // Row stride is then exactly width times 4 bytes with no padding, matching the flip loop below.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  // Reads the back buffer, which still holds this frame because the swap comes afterwards.
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
  const size_t row = static_cast<size_t>(width_) * 4;
  // GL returns the bottom row first; row y of the result is row height-1-y of the read, so y 0
  // becomes the top.
  for (int y = 0; y < height_; ++y) {
    std::copy_n(&flipped[(height_ - 1 - y) * row], row, &px.rgba[y * row]);
  }
  SDL_GL_SwapWindow(window_);
  return px;
}

// Returns false when the file cannot be opened, libpng cannot be set up, or libpng reports an
// error while writing.
bool write_png(const std::string& path, const Pixels& px) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports errors by jumping back to this setjmp with a non-zero value, which makes ok
  // false and skips the writing block.
  bool ok = png && info && !setjmp(png_jmpbuf(png));
  if (ok) {
    png_init_io(png, f);
    png_set_IHDR(png, info, px.width, px.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < px.height; ++y) {
      // Row y starts at byte y times width times 4 of the top-first buffer.
      png_write_row(png, const_cast<png_bytep>(&px.rgba[static_cast<size_t>(y) * px.width * 4]));
    }
    png_write_end(png, nullptr);
  }
  // Runs on every path once the file is open, including after a libpng error jump.
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  return ok;
}

}  // namespace korvane::testing
