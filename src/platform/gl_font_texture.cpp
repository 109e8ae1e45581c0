/*
 * Makes the toolkit backend's GL objects and, from OpenGL 3.3 on, keeps the font atlas as a
 * one-channel texture that is read as white with coverage as alpha. create_gui_device_objects
 * returns that texture's id, or 0 where the backend owns it. replace and update take the id last
 * returned and return the current one, so the caller must carry it from each call to the next.
 * Every upload saves and restores the bound texture and the unpack settings, leaving the backend's
 * GL state as it was.
 */
#include "platform/gl_font_texture.h"

#include <SDL_opengl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <cstdint>
#include <cstdio>

#include "platform/drawn_frame.h"
#include "platform/glyph_supply.h"

namespace korvane {

namespace {

// A context that does not know these queries leaves them at 0, which reads as no swizzle.
bool can_swizzle() {
  GLint major = 0, minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  return major > 3 || (major == 3 && minor >= 3);
}

// Tells the first error the driver reports (a texture it could not make
// leaves the text unreadable, never silently).
void check_gl(const char* what) {
  static bool told = false;
  // glGetError runs even after the first report, so each call still clears one pending error.
  const GLenum err = glGetError();
  if (err == GL_NO_ERROR || told) return;
  told = true;
  std::fprintf(stderr, "Font texture: %s failed (OpenGL error 0x%04x)\n", what, static_cast<unsigned>(err));
}

GLuint upload_coverage(const unsigned char* coverage, int width, int height) {
  GLint last_texture = 0, row_length = 0, alignment = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &last_texture);
  glGetIntegerv(GL_UNPACK_ROW_LENGTH, &row_length);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // RGB are read as one and alpha comes from the red channel: a coverage byte of 0x80 draws white
  // at about half alpha.
  const GLint white_with_coverage[] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
  glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, white_with_coverage);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  // Rows are packed at width bytes each; with the default alignment of 4, a width of 1001 would
  // skew every row after the first.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, coverage);
  check_gl("making it");
  glPixelStorei(GL_UNPACK_ROW_LENGTH, row_length);
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(last_texture));
  return texture;
}

}  // namespace

unsigned create_gui_device_objects() {
  note_gui_texture_change();
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  // An RGBA copy already made, or no swizzle, takes the backend's own path: 0 tells later calls
  // that the backend owns the texture.
  if (atlas.TexPixelsRGBA32 || !can_swizzle()) {
    ImGui_ImplOpenGL3_CreateDeviceObjects();
    return 0;
  }
  unsigned char* coverage = nullptr;
  int width = 0, height = 0;
  atlas.GetTexDataAsAlpha8(&coverage, &width, &height);  // bakes an atlas not yet baked
  // The backend uploads the atlas's RGBA pixels along with its shaders: it
  // is shown one white pixel, and that texture is replaced.
  unsigned int white = 0xffffffffu;
  atlas.TexPixelsRGBA32 = &white;
  atlas.TexWidth = atlas.TexHeight = 1;
  ImGui_ImplOpenGL3_CreateDeviceObjects();
  // The local white pixel is referenced only during the call above; the real pointer and size are
  // restored before returning.
  atlas.TexPixelsRGBA32 = nullptr;
  atlas.TexWidth = width;
  atlas.TexHeight = height;
  // This drops the backend's one-pixel texture, and SetTexID then points draw commands at ours.
  ImGui_ImplOpenGL3_DestroyFontsTexture();
  const GLuint texture = upload_coverage(coverage, width, height);
  atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture)));
  return texture;
}

unsigned replace_gui_font_texture(unsigned ours) {
  note_gui_texture_change();
  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  // With the backend owning the texture, it remakes that texture from the atlas itself.
  if (!ours) {
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
    return 0;
  }
  const GLuint old = ours;
  // The old texture is deleted before the upload, so glGenTextures may hand back the same id.
  glDeleteTextures(1, &old);
  unsigned char* coverage = nullptr;
  int width = 0, height = 0;
  atlas.GetTexDataAsAlpha8(&coverage, &width, &height);
  const GLuint texture = upload_coverage(coverage, width, height);
  atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture)));
  return texture;
}

unsigned update_gui_font_texture(unsigned ours, const AtlasChange& change) {
  if (!change.any()) return ours;
  // A sub-image cannot enlarge a texture, so a grown atlas, or one the backend owns, is sent
  // whole.
  if (!ours || change.resized) return replace_gui_font_texture(ours);
  note_gui_texture_change();
  const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  GLint last_texture = 0, row_length = 0, alignment = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &last_texture);
  glGetIntegerv(GL_UNPACK_ROW_LENGTH, &row_length);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  glBindTexture(GL_TEXTURE_2D, ours);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // Each (y, rows) entry sends full-width rows starting at row y, read at y times TexWidth bytes
  // into the one-byte-a-pixel atlas: y 40 at width 1024 starts at byte 40960.
  for (const auto& [y, rows] : change.rows)
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, y, atlas.TexWidth, rows, GL_RED, GL_UNSIGNED_BYTE,
                    atlas.TexPixelsAlpha8 + static_cast<size_t>(y) * static_cast<size_t>(atlas.TexWidth));
  check_gl("sending glyphs");
  glPixelStorei(GL_UNPACK_ROW_LENGTH, row_length);
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(last_texture));
  return ours;
}

int gui_texture_size_limit() {
  GLint most = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &most);
  // A non-positive answer, as with no current context, falls back to this size.
  return most > 0 ? most : 2048;  // what every OpenGL 3 driver takes
}

}  // namespace korvane
