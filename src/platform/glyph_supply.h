#pragma once
// Characters beyond the set baked at start (Latin-1 and a few signs), added
// to the font atlas as the texts that need them are drawn, only in the fonts
// that draw them: drawn on a thread of their own (from Inter where it has
// them, else from the desktop's fonts found through fontconfig), then put
// into free space of the atlas between frames, where only the rows they
// changed are sent again. A frame never waits for them: until they are in,
// the font's replacement box stands in. The atlas stays within the driver's
// texture limit: glyphs not drawn for a while give their space back, and
// when even that is not enough, new glyphs stay boxes.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/atlas_shelves.h"
#include "platform/glyph_raster.h"

struct ImDrawData;
struct ImFont;
struct ImFontGlyph;
struct ImFontAtlas;

namespace korvane {

// What changed in the atlas's texture: rows to send again, or the whole of
// it when it grew.
struct AtlasChange {
  bool resized = false;
  std::vector<std::pair<int, int>> rows;  // first row and count, in order, apart
  bool any() const { return resized || !rows.empty(); }
};

class GlyphSupply {
 public:
  GlyphSupply();
  ~GlyphSupply();
  GlyphSupply(const GlyphSupply&) = delete;
  GlyphSupply& operator=(const GlyphSupply&) = delete;

  // Notes the characters of a UTF-8 text about to be drawn in `font`; with
  // no font, in the fonts the toolkit's widgets draw with. Cheap for text
  // whose characters are all baked already (plain ASCII returns at once).
  void note_text(std::string_view utf8, const ImFont* font = nullptr);
  // The same for text with the toolkit's stand-ins: noted for the
  // characters they stand for.
  void note_toolkit_text(std::string_view utf8, const ImFont* font = nullptr);
  // A font the toolkit's widgets draw with (Fonts[0] always is).
  void note_toolkit_font(const ImFont* font);

  // Sends the characters noted since the last call to be drawn; `wake` is
  // called when drawn glyphs wait to be put in. Touches no atlas: called as
  // a frame ends, so that a text first drawn by the last frame before the
  // window idles still gets its glyphs. The frame's cost since update
  // sets the time the next may spend putting glyphs in.
  void search_noted(const std::function<void()>& wake);

  // On the window's thread, between frames (the atlas unlocked): puts drawn
  // glyphs into `atlas`, a bounded number a frame, and sends what was noted.
  AtlasChange update(ImFontAtlas& atlas, const std::function<void()>& wake);
  // Drawn glyphs wait for another frame to be put in.
  bool more() const { return !ready_.empty() || !later_.empty(); }

  // The texture's largest side the driver takes; the atlas never grows past.
  void set_texture_limit(int pixels);
  // A line for the status, once, when new glyphs no longer fit.
  std::optional<std::string> take_notice();
  // The atlas was made anew (another zoom): what was added is gone.
  void forget_atlas();
  // The glyph of a character the toolkit cannot look up (one that needs a
  // stand-in there) in `font`, once it is in; the painter draws it itself.
  const ImFontGlyph* side_glyph(const ImFont* font, char32_t c) const;
  // Stand-in `s` now stands for `c`: the fonts show it with c's glyph, or
  // the box until that is in.
  void show_stand_in(char32_t s, char32_t c);

  // Waits until every glyph sent has been drawn, and every room asked for
  // made (tests).
  void wait();

 private:
  enum class State : uint8_t { Noted, Sent, Added, Missing, NoRoom };
  struct Entry {
    State state = State::Noted;
    uint32_t used = 0;  // the frame that last drew it
    int x = 0, y = 0, w = 0, h = 0;  // its place in the atlas, when it has one
    int glyph = -1;  // in its font's list, for one kept beside the lookup table
  };
  struct Key {
    const ImFont* font;
    char32_t c;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& k) const {
      return std::hash<const void*>()(k.font) ^ (static_cast<size_t>(k.c) * 0x9E3779B97F4A7C15ull);
    }
  };
  struct Request {
    Key key;
    GlyphStyle style;
    uint32_t generation;
  };
  struct Result {
    Key key;
    uint32_t generation;
    std::optional<RasterGlyph> glyph;
  };

  using Clock = std::chrono::steady_clock;
  void note_char(const ImFont* font, char32_t c);
  void send_noted(const std::function<void()>& wake);
  void start(ImFontAtlas& atlas);
  void work();
  // Puts one glyph in; false when the atlas has no room for it.
  bool put(ImFontAtlas& atlas, const Result& r, AtlasChange& change);
  // Looks `c` up as `glyph` of `font` (none: -1), growing the table.
  static void index(ImFont& font, int c, int glyph);
  static void point_stand_in(ImFont& font, char32_t s, int glyph);
  // Sets aside the pixels of the tallest atlas the limit allows, so that
  // growing copies nothing on the window's thread.
  void reserve(ImFontAtlas& atlas);
  // Makes the texture taller for `rows` more below the shelves, within the limit.
  bool grow(ImFontAtlas& atlas, int rows, AtlasChange& change);
  // Gives the space of glyphs not drawn for a while back; false when too
  // little would come back.
  bool give_back(ImFontAtlas& atlas, AtlasChange& change);
  // Finds the fallback glyph again in the fonts given glyphs.
  void finish_fonts();
  // Has the drawing thread bring in the memory of the reserved rows the
  // next glyphs go to, so that their first write costs this thread no
  // page faults.
  void fault_in_ahead(const ImFontAtlas& atlas);
  // A font's glyph list grows into room the drawing thread made ahead
  // (allocated and brought in), and its old memory is freed there: copying
  // into fresh memory faulted a page at a time, for milliseconds with a
  // file's worth of glyphs.
  void make_room_for_glyphs(ImFont* font);
  void free_rooms();

  // Window thread.
  std::unordered_map<Key, Entry, KeyHash> entries_;
  std::vector<Key> noted_;  // not sent yet
  std::vector<char32_t> toolkit_chars_;  // noted without a font
  std::vector<const ImFont*> toolkit_fonts_;
  std::vector<std::pair<const ImFont*, GlyphStyle>> styles_;  // the atlas's fonts
  std::deque<Result> ready_;  // drawn, not yet put in
  std::deque<Result> later_;  // drawn for text no longer on screen
  std::vector<ImFont*> touched_;  // given glyphs since their tables were built
  struct GlyphRoom {
    const ImFont* font;
    void* data;
    int capacity;
    uint32_t generation;
  };
  std::vector<GlyphRoom> rooms_;            // made, not yet used
  std::vector<const ImFont*> rooms_asked_;  // asked for, not yet used
  AtlasShelves shelves_;
  const unsigned char* reserved_ = nullptr;  // the atlas's pixels when set aside
  int reserved_rows_ = 0;
  int faulted_rows_ = 0;  // of the reserved ones, asked to be brought in
  int limit_ = 0;
  uint32_t frame_ = 1;
  Clock::time_point frame_began_{};
  Clock::duration last_frame_{};
  bool started_ = false;
  bool full_told_ = false;
  std::optional<std::string> notice_;

  // Shared with the drawing thread.
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<Request> requests_;
  std::vector<Result> done_;
  struct Span {
    const unsigned char* from;
    size_t bytes;
  };
  std::optional<Span> fault_in_;
  std::vector<GlyphRoom> rooms_wanted_, rooms_made_;
  std::vector<void*> to_free_;
  std::function<void()> wake_;
  uint32_t generation_ = 0;
  bool busy_ = false;
  bool stop_ = false;
  std::thread thread_;
};

// The window's supply, shared by the shell and the painter.
GlyphSupply& glyph_supply();

// How many glyphs of the fonts in `atlas` a frame drew as "?" and as the
// replacement box, read from the texture places of its text quads.
struct FallbackGlyphCount {
  int question_marks = 0;
  int boxes = 0;
  bool operator==(const FallbackGlyphCount&) const = default;
};
FallbackGlyphCount count_fallback_glyphs(const ImDrawData& frame, const ImFontAtlas& atlas);

}  // namespace korvane
