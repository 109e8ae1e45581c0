#pragma once
// The toolkit's OpenGL objects, with the font atlas as a one-channel texture.

struct ImFontAtlas;

namespace korvane {

struct AtlasChange;

// Makes the toolkit backend's shaders, buffers and font texture in the
// current context. Where the context can swizzle (OpenGL 3.3 on), the atlas
// goes up as its coverage alone and is read as white with that coverage as
// alpha: the pixels of the backend's RGBA texture in a quarter of the bytes,
// and the atlas never makes its RGBA copy. Returns that texture, for the
// caller to delete; 0 where the backend made its own.
unsigned create_gui_device_objects();

// Sends the atlas again after it was rebuilt: replaces `ours` (the texture
// create_gui_device_objects returned, or 0 for the backend's own) and
// returns the new one, as that does.
unsigned replace_gui_font_texture(unsigned ours);

// Sends what changed in the atlas: its changed rows into `ours`, or the
// whole texture anew when it grew (or the backend owns it). Returns the
// texture as replace_gui_font_texture does. A driver's error is written to
// standard error, once.
unsigned update_gui_font_texture(unsigned ours, const AtlasChange& change);

// The largest texture side the current context takes.
int gui_texture_size_limit();

}  // namespace korvane
