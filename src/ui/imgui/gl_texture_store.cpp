/*
 * Keeps one OpenGL texture per string key for the window's pictures. load checks the size, turns
 * premultiplied bytes into straight alpha only when some pixel is translucent, and saves the bound
 * texture and unpack settings. It then creates or updates the key's texture and puts that state
 * back, so the renderer's GL state is left as it was. find only looks the key up. The destructor
 * deletes every texture the store made.
 */
#include "ui/imgui/gl_texture_store.h"

#include <GL/gl.h>

#include <algorithm>
#include <vector>

#include "platform/drawn_frame.h"

namespace korvane {

namespace {

// Straight-alpha bytes for premultiplied ones, converted only where some
// pixel is translucent.
std::span<const uint8_t> straight_alpha(std::span<const uint8_t> rgba, std::vector<uint8_t>& buffer) {
  bool opaque = true;
  // Stops at the first alpha below 255; an empty span counts as opaque and is returned as it is.
  for (size_t i = 3; i < rgba.size() && opaque; i += 4) opaque = rgba[i] == 255;
  if (opaque) return rgba;
  buffer.resize(rgba.size());
  for (size_t i = 0; i < rgba.size(); i += 4) {
    // to_imgui_colour straightens the pixel and packs it with IM_COL32. The shifts read the packed
    // value out from the lowest byte up, into the buffer's four bytes in order.
    ImU32 c = to_imgui_colour({rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]});
    for (size_t k = 0; k < 4; ++k) buffer[i + k] = static_cast<uint8_t>(c >> (8 * k));
  }
  return buffer;
}

}  // namespace

GlTextureStore::~GlTextureStore() {
  for (auto& [key, t] : textures_) {
    auto name = static_cast<GLuint>(t.id);
    glDeleteTextures(1, &name);
  }
}

TextureHandle GlTextureStore::load(std::string_view key, uint32_t width, uint32_t height,
                                   std::span<const uint8_t> rgba) {
  // The byte count must match exactly. For example, 2 by 3 pixels needs 24 bytes, and the size_t
  // cast keeps width times height from wrapping in 32 bits.
  if (width == 0 || height == 0 || rgba.size() != static_cast<size_t>(width) * height * 4) return {};
  GLint max_size = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
  // Too large a picture returns an invalid handle before any GL change, so an existing entry keeps
  // its old texture.
  if (width > static_cast<uint32_t>(max_size) || height > static_cast<uint32_t>(max_size)) return {};
  std::vector<uint8_t> buffer;
  std::span<const uint8_t> pixels = straight_alpha(rgba, buffer);
  note_gui_texture_change();

  GLint bound = 0, row_length = 0, alignment = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glGetIntegerv(GL_UNPACK_ROW_LENGTH, &row_length);
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  // Row length 0 means rows are exactly width pixels; RGBA rows are always a multiple of 4 bytes,
  // so alignment 4 fits.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  const auto w = static_cast<GLsizei>(width), h = static_cast<GLsizei>(height);
  auto it = textures_.find(key);
  TextureHandle result;
  if (it == textures_.end()) {
    GLuint name = 0;
    glGenTextures(1, &name);
    // If no name was made, nothing is stored and the returned handle stays empty.
    if (name != 0) {
      glBindTexture(GL_TEXTURE_2D, name);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      // Only level 0 exists, so without mipmaps the texture is complete with linear filtering.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
      result = {name, width, height};
      textures_.emplace(std::string(key), result);
    }
  } else {
    TextureHandle& t = it->second;
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(t.id));
    // The same size overwrites the texture in place; another size specifies it again, and the id
    // stays the same.
    if (t.width == width && t.height == height)
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    else
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    t.width = width;
    t.height = height;
    result = t;
  }
  // Restored in every case, including when no texture could be generated.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, row_length);
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
  return result;
}

TextureHandle GlTextureStore::find(std::string_view key) const {
  auto it = textures_.find(key);
  return it == textures_.end() ? TextureHandle{} : it->second;
}

}  // namespace korvane
