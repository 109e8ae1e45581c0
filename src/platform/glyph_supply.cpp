#include "platform/glyph_supply.h"

#include <imgui.h>
#include <pthread.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/font_set/font_set.h"
#include "platform/fonts.h"
#include "platform/toolkit_text.h"
#include "platform/utf8.h"

namespace korvane {

namespace {

// The toolkit looks glyphs up by 16-bit characters, where stand-ins take
// the Private Use Area: the glyphs of characters that need a stand-in are
// kept beside the lookup table, their code points marked.
constexpr unsigned int kSideMark = 1u << 29;
// Glyphs put in a frame, and the time they may take of it: a file of new
// names fills the atlas over a few frames instead of stalling one. A
// glyph takes under a microsecond (some 80 a frame, a screen of names in
// three frames); where frames are slow anyway (a debug build, a busy
// machine), up to a fifth of what the last frame cost. The clock is read
// every few glyphs.
constexpr int kPutPerFrame = 512;
constexpr std::chrono::microseconds kPutTime{60};
constexpr int kFrameShare = 5;
constexpr int kPutsPerClockRead = 4;
// Text drawn by one of the last frames is on screen.
constexpr uint32_t kOnScreenFrames = 2;
// Rows of the reserved atlas brought in ahead of the shelves, and how few
// may be left before more are.
constexpr int kFaultAheadRows = 256, kFaultAgainRows = 128;
// Drawing this many frames ago or more, a glyph may give its space back.
constexpr uint32_t kKeepFrames = 120;
// The atlas never grows past this many rows, whatever the driver allows.
constexpr int kMostRows = 16384;
// Glyphs drawn by the thread and handed over together.
constexpr size_t kBatch = 64;

bool baked_at_start(char32_t c) {
  return c < 0x100 || (c >= 0x2010 && c <= 0x2027) || (c >= 0x2190 && c <= 0x2193) || c == 0x25CF ||
         c == kReplacementChar;
}

// The face and size of one of the atlas's fonts, from the name the set gave it.
std::optional<GlyphStyle> style_of(const ImFont& font) {
  if (!font.ConfigData) return std::nullopt;
  const std::string_view name = font.ConfigData->Name;
  for (FontFace face : {FontFace::Inter, FontFace::InterSemibold, FontFace::InterItalic, FontFace::Monospace}) {
    const std::string_view face_name = font_face_name(face);
    if (name.size() > face_name.size() && name.substr(0, face_name.size()) == face_name && name[face_name.size()] == ' ')
      return GlyphStyle{face, font.ConfigData->SizePixels};
  }
  return std::nullopt;
}

// The toolkit's rounding of a font's ascent, where it puts the baseline.
float baseline_of(const ImFont& font) { return static_cast<float>(static_cast<int>(font.Ascent + 0.5f)); }

}  // namespace

GlyphSupply::GlyphSupply() {
  // Room for a file's worth of characters in a few fonts: growing the
  // table rehashes all of it within one frame.
  entries_.reserve(1 << 14);
}

GlyphSupply::~GlyphSupply() {
  {
    std::lock_guard lock(m_);
    stop_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
  free_rooms();
  for (void* p : to_free_) std::free(p);
}

void GlyphSupply::note_text(std::string_view utf8, const ImFont* font) {
  // Every character below U+0100 starts with a byte below 0xC4: baked.
  if (std::none_of(utf8.begin(), utf8.end(), [](char ch) { return static_cast<unsigned char>(ch) >= 0xC4; }))
    return;
  for_each_char(utf8, [&](char32_t c) {
    if (!baked_at_start(c)) note_char(font, c);
  });
}

void GlyphSupply::note_toolkit_text(std::string_view utf8, const ImFont* font) {
  if (std::none_of(utf8.begin(), utf8.end(), [](char ch) { return static_cast<unsigned char>(ch) >= 0xC4; }))
    return;
  for_each_char(utf8, [&](char32_t c) {
    c = stood_in_char(c);
    if (!baked_at_start(c)) note_char(font, c);
  });
}

void GlyphSupply::note_char(const ImFont* font, char32_t c) {
  auto [it, added] = entries_.try_emplace(Key{font, c});
  it->second.used = frame_;
  if (!font) {
    // The toolkit's texts do not say their font: every font its widgets use.
    if (added) toolkit_chars_.push_back(c);
    for (const ImFont* f : toolkit_fonts_) note_char(f, c);
    return;
  }
  if (added) noted_.push_back(Key{font, c});
}

void GlyphSupply::note_toolkit_font(const ImFont* font) {
  if (!font || std::find(toolkit_fonts_.begin(), toolkit_fonts_.end(), font) != toolkit_fonts_.end()) return;
  toolkit_fonts_.push_back(font);
  for (char32_t c : toolkit_chars_) note_char(font, c);
}

void GlyphSupply::start(ImFontAtlas& atlas) {
  started_ = true;
  styles_.clear();
  for (const ImFont* font : atlas.Fonts)
    if (const auto style = style_of(*font)) styles_.emplace_back(font, *style);
  shelves_ = AtlasShelves(atlas.TexWidth, atlas.TexHeight, atlas.TexHeight);
  reserve(atlas);
  note_toolkit_font(atlas.Fonts[0]);
}

void GlyphSupply::reserve(ImFontAtlas& atlas) {
  reserved_ = nullptr;
  reserved_rows_ = 0;
  const int rows = limit_ > 0 ? limit_ : kMostRows;
  if (atlas.TexHeight >= rows) return;
  // Zeroed by the system page by page as rows are first written: the
  // untouched rows cost address space, not memory.
  const size_t width = static_cast<size_t>(atlas.TexWidth);
  auto* pixels = static_cast<unsigned char*>(std::calloc(width * static_cast<size_t>(rows), 1));
  if (!pixels) return;  // grown by copies instead
  std::memcpy(pixels, atlas.TexPixelsAlpha8, width * static_cast<size_t>(atlas.TexHeight));
  // The toolkit frees its pixels with IM_FREE, which is free() here.
  IM_FREE(atlas.TexPixelsAlpha8);
  atlas.TexPixelsAlpha8 = pixels;
  reserved_ = pixels;
  reserved_rows_ = rows;
  faulted_rows_ = atlas.TexHeight;
}

void GlyphSupply::fault_in_ahead(const ImFontAtlas& atlas) {
  if (!reserved_ || atlas.TexPixelsAlpha8 != reserved_ || shelves_.bottom() + kFaultAgainRows <= faulted_rows_) return;
  const int to = std::min(reserved_rows_, shelves_.bottom() + kFaultAheadRows);
  if (to <= faulted_rows_) return;
  const auto width = static_cast<size_t>(atlas.TexWidth);
  {
    std::lock_guard lock(m_);
    if (!thread_.joinable()) return;  // nothing drawn yet
    fault_in_ = Span{reserved_ + static_cast<size_t>(faulted_rows_) * width,
                     static_cast<size_t>(to - faulted_rows_) * width};
  }
  faulted_rows_ = to;
  cv_.notify_all();
}

void GlyphSupply::forget_atlas() {
  started_ = false;
  styles_.clear();
  reserved_ = nullptr;
  reserved_rows_ = 0;
  faulted_rows_ = 0;
  free_rooms();
  entries_.clear();
  noted_.clear();
  toolkit_chars_.clear();
  toolkit_fonts_.clear();
  ready_.clear();
  later_.clear();
  touched_.clear();
  std::lock_guard lock(m_);
  ++generation_;
  requests_.clear();
  done_.clear();
  fault_in_.reset();
  rooms_wanted_.clear();
}

void GlyphSupply::free_rooms() {
  for (const GlyphRoom& r : rooms_) std::free(r.data);
  rooms_.clear();
  rooms_asked_.clear();
  std::lock_guard lock(m_);
  for (const GlyphRoom& r : rooms_made_) std::free(r.data);
  rooms_made_.clear();
}

void GlyphSupply::set_texture_limit(int pixels) { limit_ = std::min(pixels, kMostRows); }

std::optional<std::string> GlyphSupply::take_notice() { return std::exchange(notice_, std::nullopt); }

void GlyphSupply::search_noted(const std::function<void()>& wake) {
  if (frame_began_ != Clock::time_point{}) last_frame_ = Clock::now() - std::exchange(frame_began_, {});
  send_noted(wake);
}

void GlyphSupply::send_noted(const std::function<void()>& wake) {
  if (!started_ || noted_.empty()) return;
  {
    std::lock_guard lock(m_);
    wake_ = wake;
    for (const Key& key : noted_) {
      Entry& e = entries_[key];
      const auto style = std::find_if(styles_.begin(), styles_.end(), [&](const auto& s) { return s.first == key.font; });
      if (style == styles_.end()) {
        e.state = State::Missing;
        continue;
      }
      e.state = State::Sent;
      requests_.push_back({key, style->second, generation_});
    }
    if (!thread_.joinable()) thread_ = std::thread([this] { work(); });
  }
  noted_.clear();
  cv_.notify_all();
}

void GlyphSupply::work() {
  // Woken by a frame's request, this thread must not take the window's
  // core from it halfway through the frame: a batch thread never preempts
  // on waking, and still gets its share of the processor.
  sched_param batch{};
  pthread_setschedparam(pthread_self(), SCHED_BATCH, &batch);
  GlyphRasteriser raster;
  std::unique_lock lock(m_);
  for (;;) {
    cv_.wait(lock, [&] {
      return stop_ || !requests_.empty() || fault_in_ || !rooms_wanted_.empty() || !to_free_.empty();
    });
    if (stop_) return;
    if (!rooms_wanted_.empty() || !to_free_.empty()) {
      auto wanted = std::exchange(rooms_wanted_, {});
      auto spent = std::exchange(to_free_, {});
      busy_ = true;
      lock.unlock();
      // The toolkit's allocations are malloc's (it is given no others);
      // its own allocation calls count in the window's context, which
      // this thread must not touch.
      for (void* p : spent) std::free(p);
      for (GlyphRoom& r : wanted) {
        const size_t bytes = static_cast<size_t>(r.capacity) * sizeof(ImFontGlyph);
        r.data = std::malloc(bytes);
        if (r.data) std::memset(r.data, 0, bytes);  // brought in here, not on the window's thread
      }
      lock.lock();
      for (const GlyphRoom& r : wanted)
        if (r.data) rooms_made_.push_back(r);
      busy_ = !requests_.empty();
      cv_.notify_all();
      continue;
    }
    if (const auto span = std::exchange(fault_in_, std::nullopt)) {
      lock.unlock();
      // Bringing pages in never changes what they hold, so it may run
      // while the window writes glyphs nearby, and even after the atlas
      // was made anew and its memory went back.
      const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
      const auto from = reinterpret_cast<uintptr_t>(span->from) & ~(page - 1);
      const auto to = reinterpret_cast<uintptr_t>(span->from) + span->bytes;
      madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
      lock.lock();
      continue;
    }
    busy_ = true;
    std::vector<Request> batch;
    while (!requests_.empty() && batch.size() < kBatch) {
      batch.push_back(std::move(requests_.front()));
      requests_.pop_front();
    }
    lock.unlock();
    std::vector<Result> drawn;
    drawn.reserve(batch.size());
    for (const Request& r : batch) drawn.push_back({r.key, r.generation, raster.draw(r.key.c, r.style)});
    lock.lock();
    // The window is told once until it takes what waits: its result is
    // there before it wakes.
    const bool tell = done_.empty();
    for (Result& r : drawn) done_.push_back(std::move(r));
    busy_ = !requests_.empty();
    cv_.notify_all();
    if (tell && wake_) {
      const auto wake = wake_;
      lock.unlock();
      wake();
      lock.lock();
    }
  }
}

void GlyphSupply::wait() {
  std::unique_lock lock(m_);
  cv_.wait(lock, [&] { return requests_.empty() && rooms_wanted_.empty() && !busy_; });
}

AtlasChange GlyphSupply::update(ImFontAtlas& atlas, const std::function<void()>& wake) {
  frame_began_ = Clock::now();
  AtlasChange change;
  if (atlas.Locked || atlas.Fonts.Size == 0 || !atlas.TexPixelsAlpha8) return change;
  if (!started_) start(atlas);
  ++frame_;
  {
    std::lock_guard lock(m_);
    for (Result& r : done_) ready_.push_back(std::move(r));
    done_.clear();
    for (const GlyphRoom& r : rooms_made_) {
      if (r.generation == generation_) rooms_.push_back(r);
      else to_free_.push_back(r.data);
    }
    rooms_made_.clear();
  }
  const auto until = frame_began_ + std::max<Clock::duration>(kPutTime, last_frame_ / kFrameShare);
  // Glyphs of text on screen first: after a quick scroll across a file,
  // those of the names scrolled past wait until the ones in view are in.
  const uint32_t on_screen_from = frame_ > kOnScreenFrames ? frame_ - kOnScreenFrames : 0;
  for (int n = 0; n < kPutPerFrame && (!ready_.empty() || !later_.empty()); ++n) {
    if (n % kPutsPerClockRead == kPutsPerClockRead - 1 && std::chrono::steady_clock::now() > until) break;
    std::deque<Result>& from = ready_.empty() ? later_ : ready_;
    Result r = std::move(from.front());
    from.pop_front();
    const auto it = entries_.find(r.key);
    if (r.generation != generation_ || it == entries_.end() || it->second.state != State::Sent) continue;
    if (&from == &ready_ && it->second.used < on_screen_from) {
      later_.push_back(std::move(r));
      continue;
    }
    if (!r.glyph) {
      it->second.state = State::Missing;  // drawn as the box
      continue;
    }
    put(atlas, r, change);
  }
  finish_fonts();
  fault_in_ahead(atlas);
  if (change.resized) change.rows.clear();
  std::sort(change.rows.begin(), change.rows.end());
  std::vector<std::pair<int, int>> merged;
  for (const auto& [y, n] : change.rows) {
    if (!merged.empty() && y <= merged.back().first + merged.back().second)
      merged.back().second = std::max(merged.back().second, y + n - merged.back().first);
    else
      merged.emplace_back(y, n);
  }
  change.rows = std::move(merged);
  send_noted(wake);
  return change;
}

void GlyphSupply::finish_fonts() {
  // The glyphs may have moved: the fallback is found again.
  for (ImFont* font : touched_) {
    font->FallbackGlyph = font->FindGlyphNoFallback(font->FallbackChar);
    font->DirtyLookupTables = false;
  }
  touched_.clear();
}

bool GlyphSupply::put(ImFontAtlas& atlas, const Result& r, AtlasChange& change) {
  ImFont* font = const_cast<ImFont*>(r.key.font);  // one of `atlas`'s fonts
  const RasterGlyph& g = *r.glyph;
  Entry& e = entries_[r.key];
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  // The lookup table indexes glyphs in 16 bits.
  if (font->Glyphs.Size >= 0xFFFE) {
    e.state = State::NoRoom;
    return false;
  }
  if (g.width > 0 && g.height > 0) {
    auto spot = shelves_.place(g.width, g.height);
    if (!spot && grow(atlas, g.height + 1, change)) spot = shelves_.place(g.width, g.height);
    if (!spot && give_back(atlas, change)) spot = shelves_.place(g.width, g.height);
    if (!spot) {
      e.state = State::NoRoom;
      if (!full_told_) {
        full_told_ = true;
        notice_ = "Too many different characters for the font texture: new ones are shown as boxes";
      }
      return false;
    }
    const auto width = static_cast<size_t>(atlas.TexWidth);
    for (int row = 0; row < g.height; ++row)
      std::memcpy(atlas.TexPixelsAlpha8 + (static_cast<size_t>(spot->y + row) * width + static_cast<size_t>(spot->x)),
                  g.coverage.data() + static_cast<size_t>(row) * static_cast<size_t>(g.width),
                  static_cast<size_t>(g.width));
    e.x = spot->x, e.y = spot->y, e.w = g.width, e.h = g.height;
    u0 = static_cast<float>(e.x) / static_cast<float>(atlas.TexWidth);
    u1 = static_cast<float>(e.x + e.w) / static_cast<float>(atlas.TexWidth);
    v0 = static_cast<float>(e.y) / static_cast<float>(atlas.TexHeight);
    v1 = static_cast<float>(e.y + e.h) / static_cast<float>(atlas.TexHeight);
    change.rows.emplace_back(e.y, e.h);
    // The atlas's RGBA copy, where the backend uses one, is made anew.
    if (atlas.TexPixelsRGBA32) {
      IM_FREE(atlas.TexPixelsRGBA32);
      atlas.TexPixelsRGBA32 = nullptr;
    }
  }
  if (std::find(touched_.begin(), touched_.end(), font) == touched_.end()) touched_.push_back(font);
  make_room_for_glyphs(font);
  const float base = baseline_of(*font);
  const bool side = needs_stand_in(r.key.c);
  font->AddGlyph(font->ConfigData, side ? 0 : static_cast<ImWchar>(r.key.c), g.x0, g.y0 + base, g.x1, g.y1 + base, u0,
                 v0, u1, v1, g.advance);
  e.state = State::Added;
  if (side) {
    // Beside the lookup table: the painter finds it here, the toolkit
    // through the character's stand-in while it has one.
    font->Glyphs.back().Codepoint = static_cast<unsigned int>(r.key.c) | kSideMark;
    e.glyph = font->Glyphs.Size - 1;
    if (const auto s = stand_ins().current(r.key.c)) point_stand_in(*font, *s, e.glyph);
    return true;
  }
  // Indexed in place: rebuilding the lookup tables costs as much as all
  // the font's glyphs.
  const int c = static_cast<int>(r.key.c);
  index(*font, c, font->Glyphs.Size - 1);
  const int page = c / 4096;
  font->Used4kPagesMap[page >> 3] |= static_cast<ImU8>(1 << (page & 7));
  return true;
}

void GlyphSupply::index(ImFont& font, int c, int glyph) {
  if (c >= font.IndexLookup.Size) {
    const int from = font.IndexAdvanceX.Size;
    font.GrowIndex(c + 1);
    for (int i = from; i < c; ++i) font.IndexAdvanceX[i] = font.FallbackAdvanceX;
  }
  font.IndexLookup[c] = glyph < 0 ? static_cast<ImWchar>(-1) : static_cast<ImWchar>(glyph);
  font.IndexAdvanceX[c] = glyph < 0 ? font.FallbackAdvanceX : font.Glyphs[glyph].AdvanceX;
}

void GlyphSupply::point_stand_in(ImFont& font, char32_t s, int glyph) {
  // Nothing to undo in a font that never showed the stand-in.
  if (glyph < 0 && static_cast<int>(s) >= font.IndexLookup.Size) return;
  index(font, static_cast<int>(s), glyph);
}

void GlyphSupply::show_stand_in(char32_t s, char32_t c) {
  if (!started_) return;  // the fonts are learnt again, and shown then
  for (const auto& [const_font, style] : styles_) {
    const auto it = entries_.find(Key{const_font, c});
    const int glyph = it != entries_.end() && it->second.state == State::Added ? it->second.glyph : -1;
    point_stand_in(*const_cast<ImFont*>(const_font), s, glyph);
  }
}

const ImFontGlyph* GlyphSupply::side_glyph(const ImFont* font, char32_t c) const {
  const auto it = entries_.find(Key{font, c});
  if (it == entries_.end() || it->second.state != State::Added || it->second.glyph < 0) return nullptr;
  return &font->Glyphs[it->second.glyph];
}

void GlyphSupply::make_room_for_glyphs(ImFont* font) {
  ImVector<ImFontGlyph>& glyphs = font->Glyphs;
  const auto asked = std::find(rooms_asked_.begin(), rooms_asked_.end(), font);
  if (glyphs.Size < glyphs.Capacity) {
    // A quarter left: room twice the size is asked for.
    if (asked != rooms_asked_.end() || glyphs.Capacity - glyphs.Size > glyphs.Capacity / 4 || !thread_.joinable())
      return;
    rooms_asked_.push_back(font);
    {
      std::lock_guard lock(m_);
      rooms_wanted_.push_back({font, nullptr, std::max(glyphs.Capacity * 2, 64), generation_});
    }
    cv_.notify_all();
    return;
  }
  // Full: the room made, where it is ready (else the list grows as the toolkit grows it).
  const auto room = std::find_if(rooms_.begin(), rooms_.end(), [&](const GlyphRoom& r) {
    return r.font == font && r.capacity > glyphs.Size;
  });
  if (room == rooms_.end()) return;
  std::memcpy(room->data, glyphs.Data, static_cast<size_t>(glyphs.Size) * sizeof(ImFontGlyph));
  {
    std::lock_guard lock(m_);
    to_free_.push_back(glyphs.Data);
  }
  cv_.notify_all();
  glyphs.Data = static_cast<ImFontGlyph*>(room->data);
  glyphs.Capacity = room->capacity;
  rooms_.erase(room);
  if (asked != rooms_asked_.end()) rooms_asked_.erase(asked);
}

bool GlyphSupply::grow(ImFontAtlas& atlas, int rows, AtlasChange& change) {
  const int old_height = atlas.TexHeight;
  const int most = limit_ > 0 ? limit_ : kMostRows;
  const int wanted = shelves_.bottom() + rows;
  if (wanted > most || atlas.TexWidth > most) return false;
  // Doubled, so that the texture, sent whole when it grows, is seldom sent.
  const int height = std::min(most, std::max(wanted, old_height + std::max(old_height, 256)));
  // Within the rows reserved at start nothing is copied: the rows below
  // are zero already. (An atlas the toolkit made anew has other pixels.)
  if (atlas.TexPixelsAlpha8 != reserved_ || height > reserved_rows_) {
    const size_t width = static_cast<size_t>(atlas.TexWidth);
    auto* pixels = static_cast<unsigned char*>(IM_ALLOC(width * static_cast<size_t>(height)));
    std::memcpy(pixels, atlas.TexPixelsAlpha8, width * static_cast<size_t>(old_height));
    std::memset(pixels + width * static_cast<size_t>(old_height), 0,
                width * static_cast<size_t>(height - old_height));
    IM_FREE(atlas.TexPixelsAlpha8);
    atlas.TexPixelsAlpha8 = pixels;
    reserved_ = nullptr;
    reserved_rows_ = 0;
  }
  if (atlas.TexPixelsRGBA32) {
    IM_FREE(atlas.TexPixelsRGBA32);
    atlas.TexPixelsRGBA32 = nullptr;
  }
  // Every place in the texture is a share of its height: the glyphs and
  // the toolkit's white pixel and lines stay where they were.
  const float f = static_cast<float>(old_height) / static_cast<float>(height);
  for (ImFont* font : atlas.Fonts)
    for (ImFontGlyph& g : font->Glyphs) g.V0 *= f, g.V1 *= f;
  atlas.TexHeight = height;
  atlas.TexUvScale.y = 1.0f / static_cast<float>(height);
  atlas.TexUvWhitePixel.y *= f;
  for (ImVec4& line : atlas.TexUvLines) line.y *= f, line.w *= f;
  shelves_.set_limit(height);
  change.resized = true;
  return true;
}

bool GlyphSupply::give_back(ImFontAtlas& atlas, AtlasChange& change) {
  finish_fonts();
  const uint32_t keep_from = frame_ > kKeepFrames ? frame_ - kKeepFrames : 0;
  size_t placed = 0, stale = 0;
  for (const auto& [key, e] : entries_)
    if (e.state == State::Added && e.w > 0) {
      ++placed;
      if (e.used < keep_from) ++stale;
    }
  // Only when a good share comes back: otherwise every new glyph would
  // move the rest again.
  if (stale == 0 || stale * 4 < placed) return false;
  const size_t width = static_cast<size_t>(atlas.TexWidth);
  struct Kept {
    Key key;
    std::vector<unsigned char> pixels;
  };
  std::vector<Kept> kept;
  std::unordered_map<const ImFont*, std::vector<char32_t>> dropped;
  std::vector<Key> forgotten;
  for (auto& [key, e] : entries_) {
    if (e.state == State::NoRoom) forgotten.push_back(key);  // asked for again when drawn
    if (e.state != State::Added || e.w == 0) continue;
    if (e.used < keep_from) {
      dropped[key.font].push_back(key.c);
      forgotten.push_back(key);
      continue;
    }
    Kept k{key, std::vector<unsigned char>(static_cast<size_t>(e.w) * static_cast<size_t>(e.h))};
    for (int row = 0; row < e.h; ++row)
      std::memcpy(k.pixels.data() + static_cast<size_t>(row) * static_cast<size_t>(e.w),
                  atlas.TexPixelsAlpha8 + static_cast<size_t>(e.y + row) * width + static_cast<size_t>(e.x),
                  static_cast<size_t>(e.w));
    kept.push_back(std::move(k));
  }
  const int top = shelves_.top(), bottom = shelves_.bottom();
  std::memset(atlas.TexPixelsAlpha8 + static_cast<size_t>(top) * width, 0, static_cast<size_t>(bottom - top) * width);
  shelves_ = AtlasShelves(atlas.TexWidth, top, atlas.TexHeight);
  for (Kept& k : kept) {
    Entry& e = entries_[k.key];
    auto* font = const_cast<ImFont*>(k.key.font);
    const auto spot = shelves_.place(e.w, e.h);
    if (!spot) {  // packed otherwise than before: given back too
      dropped[k.key.font].push_back(k.key.c);
      forgotten.push_back(k.key);
      continue;
    }
    e.x = spot->x, e.y = spot->y;
    for (int row = 0; row < e.h; ++row)
      std::memcpy(atlas.TexPixelsAlpha8 + static_cast<size_t>(e.y + row) * width + static_cast<size_t>(e.x),
                  k.pixels.data() + static_cast<size_t>(row) * static_cast<size_t>(e.w), static_cast<size_t>(e.w));
    const auto c = static_cast<int>(k.key.c);
    const int at = e.glyph >= 0                                                                   ? e.glyph
                   : c < font->IndexLookup.Size && font->IndexLookup[c] != static_cast<ImWchar>(-1) ? font->IndexLookup[c]
                                                                                                   : -1;
    if (at >= 0) {
      ImFontGlyph& g = font->Glyphs[at];
      g.U0 = static_cast<float>(e.x) / static_cast<float>(atlas.TexWidth);
      g.U1 = static_cast<float>(e.x + e.w) / static_cast<float>(atlas.TexWidth);
      g.V0 = static_cast<float>(e.y) / static_cast<float>(atlas.TexHeight);
      g.V1 = static_cast<float>(e.y + e.h) / static_cast<float>(atlas.TexHeight);
    }
  }
  for (auto& [const_font, chars] : dropped) {
    auto* font = const_cast<ImFont*>(const_font);
    std::sort(chars.begin(), chars.end());
    // The tab glyph goes too: the rebuild of the tables adds it last again.
    // The glyphs beside the tables go after it, out of the rebuild's way.
    std::vector<ImFontGlyph> side;
    int to = 0;
    for (int i = 0; i < font->Glyphs.Size; ++i) {
      const ImFontGlyph& g = font->Glyphs[i];
      if (g.Codepoint == '\t' || std::binary_search(chars.begin(), chars.end(), static_cast<char32_t>(g.Codepoint & ~kSideMark)))
        continue;
      if (g.Codepoint & kSideMark) side.push_back(g);
      else font->Glyphs[to++] = g;
    }
    font->Glyphs.resize(to);
    font->BuildLookupTable();
    for (const ImFontGlyph& g : side) {
      font->Glyphs.push_back(g);
      const char32_t c = g.Codepoint & ~kSideMark;
      entries_[Key{font, c}].glyph = font->Glyphs.Size - 1;
      if (const auto s = stand_ins().current(c)) point_stand_in(*font, *s, font->Glyphs.Size - 1);
    }
    font->FallbackGlyph = font->FindGlyphNoFallback(font->FallbackChar);
  }
  for (const Key& key : forgotten) entries_.erase(key);
  change.rows.emplace_back(top, bottom - top);
  return true;
}

FallbackGlyphCount count_fallback_glyphs(const ImDrawData& frame, const ImFontAtlas& atlas) {
  // A glyph's quad starts at its texture's top left, then top right, then
  // bottom right (ImDrawList::PrimRectUV).
  struct Corners {
    ImVec2 a, b, c;
    bool box;
  };
  std::vector<Corners> wanted;
  for (const ImFont* font : atlas.Fonts)
    for (const ImWchar ch : {static_cast<ImWchar>('?'), static_cast<ImWchar>(kReplacementChar)})
      if (const ImFontGlyph* g = font->FindGlyphNoFallback(ch))
        wanted.push_back({{g->U0, g->V0}, {g->U1, g->V0}, {g->U1, g->V1}, ch != '?'});
  const auto same = [](ImVec2 p, ImVec2 q) { return p.x == q.x && p.y == q.y; };
  FallbackGlyphCount count;
  for (int l = 0; l < frame.CmdListsCount; ++l) {
    const ImVector<ImDrawVert>& v = frame.CmdLists[l]->VtxBuffer;
    for (int i = 0; i + 2 < v.Size; ++i)
      for (const Corners& w : wanted)
        if (same(v[i].uv, w.a) && same(v[i + 1].uv, w.b) && same(v[i + 2].uv, w.c)) {
          ++(w.box ? count.boxes : count.question_marks);
          break;
        }
  }
  return count;
}

GlyphSupply& glyph_supply() {
  static GlyphSupply supply;
  return supply;
}

}  // namespace korvane
