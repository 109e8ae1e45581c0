#include "platform/glyph_supply.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/embedded.h"
#include "platform/font_set/font_set.h"
#include "platform/fonts.h"

// The toolkit's own rasteriser, for asking a font file which characters it
// has and whether it can be read at all, before the atlas is given it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wall"
#pragma GCC diagnostic ignored "-Wextra"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <imgui/imstb_truetype.h>
#pragma GCC diagnostic pop

namespace korvane {

namespace {

// The atlas's glyph ranges hold 16-bit characters.
constexpr char32_t kLastChar = 0xFFFF;
// Font files beyond this are not read (the largest collections of the
// desktop's CJK fonts are a few tens of megabytes).
constexpr off_t kMaxFontFileBytes = off_t{128} << 20;

bool baked_at_start(char32_t c) {
  return c < 0x100 || (c >= 0x2010 && c <= 0x2027) || (c >= 0x2190 && c <= 0x2193) || c == 0x25CF ||
         c == kReplacementChar;
}

// The characters of `text`; bytes that are not UTF-8 are passed over (the
// toolkit draws them as the replacement box).
template <class Visit>
void each_char(std::string_view text, Visit visit) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const unsigned char b = *p;
    int more = b < 0x80 ? 0 : b >= 0xF0 && b < 0xF5 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 && b < 0xE0 ? 1 : -1;
    if (more < 0 || end - p <= more) {
      ++p;
      continue;
    }
    char32_t c = more == 0 ? b : more == 1 ? (b & 0x1F) : more == 2 ? (b & 0x0F) : (b & 0x07);
    bool ok = true;
    for (int k = 1; k <= more; ++k) {
      if ((p[k] & 0xC0) != 0x80) ok = false;
      c = (c << 6) | (p[k] & 0x3F);
    }
    if (!ok) {
      ++p;
      continue;
    }
    p += more + 1;
    visit(c);
  }
}

bool read_font_file(const std::string& path, std::vector<unsigned char>& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st{};
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size <= kMaxFontFileBytes;
  if (ok) {
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    ok = got == bytes.size();
  }
  ::close(fd);
  return ok;
}

// The face `index` of a font file, when the rasteriser can read it.
bool open_face(const std::vector<unsigned char>& bytes, int index, stbtt_fontinfo& info) {
  const int offset = stbtt_GetFontOffsetForIndex(bytes.data(), index);
  return offset >= 0 && static_cast<size_t>(offset) < bytes.size() && stbtt_InitFont(&info, bytes.data(), offset) != 0;
}

// Pairs of first and last character, ending in a zero, as the atlas reads them.
std::vector<unsigned short> glyph_ranges(std::vector<char32_t> chars, bool with_start_set) {
  std::vector<unsigned short> out;
  if (with_start_set)
    for (const auto& [first, last] : start_glyph_ranges()) out.insert(out.end(), {first, last});
  std::sort(chars.begin(), chars.end());
  for (size_t i = 0; i < chars.size();) {
    size_t j = i;
    while (j + 1 < chars.size() && chars[j + 1] == chars[j] + 1) ++j;
    out.push_back(static_cast<unsigned short>(chars[i]));
    out.push_back(static_cast<unsigned short>(chars[j]));
    i = j + 1;
  }
  out.push_back(0);
  return out;
}

}  // namespace

GlyphSupply::GlyphSupply() = default;

GlyphSupply::~GlyphSupply() { wait(); }

void GlyphSupply::note_text(std::string_view utf8) {
  // Every character below U+0100 starts with a byte below 0xC4: baked.
  if (std::none_of(utf8.begin(), utf8.end(), [](char ch) { return static_cast<unsigned char>(ch) >= 0xC4; }))
    return;
  each_char(utf8, [this](char32_t c) {
    if (c > kLastChar || baked_at_start(c) || (c >= 0xD800 && c <= 0xDFFF)) return;
    if (noted_all_.insert(c).second) noted_.push_back(c);
  });
}

void GlyphSupply::wait() {
  if (search_.valid()) search_.wait();
}

GlyphSupply::Found GlyphSupply::search(std::vector<char32_t> chars, std::vector<SystemFontFace> known) {
  Found found;
  const auto inter = embedded_inter_regular();
  const std::vector<unsigned char> inter_bytes(inter.begin(), inter.end());
  stbtt_fontinfo inter_info{};
  const bool inter_ok = open_face(inter_bytes, 0, inter_info);
  for (char32_t c : chars) {
    if (inter_ok && stbtt_FindGlyphIndex(&inter_info, static_cast<int>(c)) != 0) {
      found.inter.push_back(c);
      continue;
    }
    const auto face = system_font_for(c);
    if (!face) continue;  // no installed font has it: drawn as the box
    auto it = std::find_if(found.faces.begin(), found.faces.end(), [&](const Face& f) { return f.name == *face; });
    if (it == found.faces.end()) {
      Face f{*face, {}, {}};
      const bool is_known = std::find(known.begin(), known.end(), *face) != known.end();
      if (!is_known) {
        stbtt_fontinfo info{};
        if (!read_font_file(face->path, f.bytes) || !open_face(f.bytes, face->index, info)) continue;
      }
      found.faces.push_back(std::move(f));
      it = std::prev(found.faces.end());
    }
    it->chars.push_back(c);
  }
  return found;
}

void GlyphSupply::apply(Found found) {
  inter_chars_.insert(inter_chars_.end(), found.inter.begin(), found.inter.end());
  for (Face& f : found.faces) {
    auto it = std::find_if(faces_.begin(), faces_.end(), [&](const auto& known) { return known->name == f.name; });
    if (it != faces_.end()) {
      (*it)->chars.insert((*it)->chars.end(), f.chars.begin(), f.chars.end());
    } else if (!f.bytes.empty()) {
      faces_.push_back(std::make_unique<Face>(std::move(f)));
    }
  }
  changed_ = changed_ || !found.inter.empty() || !found.faces.empty();
}

bool GlyphSupply::update(ImFontAtlas& atlas, const std::function<void()>& wake) {
  using namespace std::chrono_literals;
  if (search_.valid() && search_.wait_for(0s) == std::future_status::ready) apply(search_.get());
  if (!search_.valid() && !noted_.empty()) {
    std::vector<SystemFontFace> known;
    for (const auto& f : faces_) known.push_back(f->name);
    search_ = std::async(std::launch::async, [chars = std::move(noted_), known = std::move(known), wake]() mutable {
      Found found = search(std::move(chars), std::move(known));
      if (wake) wake();
      return found;
    });
    noted_.clear();
  }
  if (!changed_ || atlas.Locked || atlas.Fonts.Size == 0) return false;
  changed_ = false;
  rebuild(atlas);
  return true;
}

void GlyphSupply::rebuild(ImFontAtlas& atlas) {
  // The fonts' own sources come first, one a font, as the set adds them;
  // the merged sources of an earlier rebuild follow and are made anew.
  const int fonts = atlas.Fonts.Size;
  if (atlas.ConfigData.Size < fonts) return;
  atlas.ConfigData.resize(fonts);
  std::vector<std::vector<unsigned short>> ranges;
  ranges.push_back(glyph_ranges(inter_chars_, true));
  ranges.push_back(glyph_ranges(inter_chars_, false));
  for (const auto& f : faces_) ranges.push_back(glyph_ranges(f->chars, false));
  const auto inter = embedded_inter_regular();
  auto merge = [&](ImFont* into, float pixels, const unsigned char* data, size_t size, int index,
                   const unsigned short* chars) {
    ImFontConfig c;
    c.FontData = const_cast<unsigned char*>(data);
    c.FontDataSize = static_cast<int>(size);
    c.FontDataOwnedByAtlas = false;  // ours: the atlas only reads it
    c.FontNo = index;
    c.SizePixels = pixels;
    c.OversampleH = 2;
    c.OversampleV = 1;
    c.MergeMode = true;
    c.GlyphRanges = chars;
    c.DstFont = into;
    std::snprintf(c.Name, sizeof c.Name, "merged %g", static_cast<double>(pixels));
    atlas.ConfigData.push_back(c);
  };
  for (int i = 0; i < fonts; ++i) {
    ImFontConfig& own = atlas.ConfigData[i];
    const float pixels = own.SizePixels;
    ImFont* font = own.DstFont;
    // The toolkit's own monospace face has no more than Latin-1: Inter
    // stands behind it as behind the others.
    if (std::strncmp(own.Name, font_face_name(FontFace::Monospace), std::strlen(font_face_name(FontFace::Monospace))) == 0) {
      if (!inter_chars_.empty()) merge(font, pixels, inter.data(), inter.size(), 0, ranges[1].data());
    } else {
      own.GlyphRanges = ranges[0].data();
    }
    for (size_t k = 0; k < faces_.size(); ++k)
      merge(font, pixels, faces_[k]->bytes.data(), faces_[k]->bytes.size(), faces_[k]->name.index, ranges[2 + k].data());
  }
  atlas.ClearTexData();
  atlas.Build();
  paint_replacement_boxes(atlas);
  ranges_ = std::move(ranges);  // the old ranges are read no more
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
