#pragma once
// The window's pictures as OpenGL textures: linear filtering both ways,
// clamped to the edge, no mipmaps. A key keeps its texture; a new picture
// of the same size is written into it, one of another size re-specifies
// it. Every call needs the window's OpenGL context current, the destructor
// too: the store belongs to the window state, which is released while the
// context still exists.
#include <functional>
#include <map>
#include <string>

#include "ui/imgui/imgui_painter.h"

namespace korvane {

class GlTextureStore final : public TextureStore {
 public:
  GlTextureStore() = default;
  ~GlTextureStore() override;
  GlTextureStore(const GlTextureStore&) = delete;
  GlTextureStore& operator=(const GlTextureStore&) = delete;

  // Premultiplied pixels are uploaded with straight alpha, as ImGui's
  // renderer blends. A picture larger than the driver takes loads nothing
  // and gives an invalid handle; the key keeps its old picture.
  TextureHandle load(std::string_view key, uint32_t width, uint32_t height, std::span<const uint8_t> rgba) override;
  TextureHandle find(std::string_view key) const override;

 private:
  std::map<std::string, TextureHandle, std::less<>> textures_;
};

}  // namespace korvane
