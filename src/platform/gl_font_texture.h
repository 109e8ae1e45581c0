#pragma once
// The toolkit's OpenGL objects, with the font atlas as a one-channel texture.

namespace korvane {

// Makes the toolkit backend's shaders, buffers and font texture in the
// current context. Where the context can swizzle (OpenGL 3.3 on), the atlas
// goes up as its coverage alone and is read as white with that coverage as
// alpha: the pixels of the backend's RGBA texture in a quarter of the bytes,
// and the atlas never makes its RGBA copy. Returns that texture, for the
// caller to delete; 0 where the backend made its own.
unsigned create_gui_device_objects();

}  // namespace korvane
