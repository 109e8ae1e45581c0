#include "platform/toolkit_text.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <utility>

#include "platform/glyph_supply.h"
#include "platform/utf8.h"

namespace korvane {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
// Surrogates: no well-formed text holds them alone, so the toolkit gets
// them in place of typed characters it cannot hold.
constexpr char32_t kFirstCarrier = 0xD800, kLastCarrier = 0xDFFF;

bool is_carrier(char32_t c) { return c >= kFirstCarrier && c <= kLastCarrier; }

// Copies `text`, passing each well-formed character of U+E000 and above
// through `map`; every other byte is kept as it is. `map` returns none
// when the character is to be given up (the replacement character goes in
// its place).
template <class Map>
std::string mapped(std::string_view text, Map map) {
  std::string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const unsigned char b = *p;
    // Only lead bytes 0xEE–0xEF (three bytes, U+E000–U+FFFF) and 0xF0–0xF4 (four bytes) are
    // decoded. Every other byte is copied unchanged. For example, F0 9F 98 80 builds c = 0x1F600.
    const int more = b >= 0xF0 && b < 0xF5 ? 3 : b >= 0xEE && b < 0xF0 ? 2 : 0;
    bool ok = more > 0 && end - p > more;
    char32_t c = more == 3 ? (b & 0x07) : (b & 0x0F);
    for (int k = 1; ok && k <= more; ++k) {
      ok = (p[k] & 0xC0) == 0x80;
      c = (c << 6) | (p[k] & 0x3F);
    }
    // A truncated or malformed sequence, or an overlong four-byte form, loses only its lead byte.
    // The loop then resumes on the next byte.
    if (!ok || c > 0x10FFFF || (more == 3 && c < 0x10000)) {
      out += static_cast<char>(b);
      ++p;
      continue;
    }
    append_utf8(out, map(c).value_or(kReplacement));
    p += more + 1;
  }
  return out;
}

// What the window's toolkit text holds between calls.
struct ToolkitTextState {
  uint32_t edited_field = 0;  // the field whose edit holds stand-ins
  // Holds 0x800 = 2048 entries, one per surrogate code point, indexed by the carrier's offset from
  // U+D800.
  std::array<char32_t, kLastCarrier - kFirstCarrier + 1> carried{};
  size_t carrying = 0;  // of this frame
  std::optional<std::string> notice;
};

ToolkitTextState& state() {
  static ToolkitTextState s;
  return s;
}

}  // namespace

bool may_need_stand_ins(std::string_view utf8) {
  for (char ch : utf8)
    if (static_cast<unsigned char>(ch) >= 0xEE && static_cast<unsigned char>(ch) < 0xF5) return true;
  return false;
}

bool needs_stand_in(char32_t c) { return c > 0xFFFF || (c >= StandIns::kFirst && c <= StandIns::kLast); }

// Slot count is capped at the 6400 code points from U+E000 to U+F8FF.
StandIns::StandIns(size_t count, std::function<void(char32_t, char32_t)> changed)
    : slots_(std::min<size_t>(count, kLast - kFirst + 1)), changed_(std::move(changed)) {}

void StandIns::unlink(int32_t i) {
  Slot& s = slots_[static_cast<size_t>(i)];
  (s.prev >= 0 ? slots_[static_cast<size_t>(s.prev)].next : oldest_) = s.next;
  (s.next >= 0 ? slots_[static_cast<size_t>(s.next)].prev : newest_) = s.prev;
  // Resetting prev and next to −1 keeps the slot's unlinked state visible.
  s.prev = s.next = -1;
}

void StandIns::append(int32_t i) {
  Slot& s = slots_[static_cast<size_t>(i)];
  s.prev = newest_;
  s.next = -1;
  (newest_ >= 0 ? slots_[static_cast<size_t>(newest_)].next : oldest_) = i;
  newest_ = i;
}

std::optional<int32_t> StandIns::take() {
  // Never-used slots are handed out first, in index order, before any slot is reused.
  if (fresh_ < slots_.size()) return static_cast<int32_t>(fresh_++);
  // The one drawn longest ago, unless a frame that may still show it drew it.
  if (oldest_ < 0 || slots_[static_cast<size_t>(oldest_)].used + 1 >= frame_) return std::nullopt;
  const int32_t i = oldest_;
  unlink(i);
  of_.erase(slots_[static_cast<size_t>(i)].c);
  slots_[static_cast<size_t>(i)].lent = false;
  return i;
}

std::optional<char32_t> StandIns::lend(char32_t c, bool hold) {
  int32_t i = -1;
  if (const auto it = of_.find(c); it != of_.end()) {
    i = it->second;
  } else {
    const auto taken = take();
    if (!taken) return std::nullopt;
    i = *taken;
    Slot& s = slots_[static_cast<size_t>(i)];
    s.c = c;
    s.lent = true;
    // used=0 marks the slot as not linked, so the code below does not unlink it a second time.
    s.used = 0;  // appended below
    of_.emplace(c, i);
    if (changed_) changed_(kFirst + static_cast<char32_t>(i), c);
  }
  Slot& s = slots_[static_cast<size_t>(i)];
  if (!s.held) {
    if (hold) {
      // A held slot leaves the list, so take() can never reuse it until release_held puts it back.
      if (s.used != 0) unlink(i);
      s.held = true;
      held_.push_back(i);
    } else if (s.used != frame_) {
      if (s.used != 0) unlink(i);
      append(i);
    }
  }
  s.used = frame_;
  return kFirst + static_cast<char32_t>(i);
}

void StandIns::release_held() {
  for (int32_t i : held_) {
    Slot& s = slots_[static_cast<size_t>(i)];
    s.held = false;
    // Released slots count as used this frame, so they survive at least until the frame after
    // next.
    s.used = frame_;
    append(i);
  }
  held_.clear();
}

char32_t StandIns::real(char32_t s) const {
  if (s < kFirst || s > kLast) return s;
  const size_t i = s - kFirst;
  // Out-of-range or never-lent slots return s itself, matching how other characters pass through.
  return i < slots_.size() && slots_[i].lent ? slots_[i].c : s;
}

std::optional<char32_t> StandIns::current(char32_t c) const {
  const auto it = of_.find(c);
  if (it == of_.end()) return std::nullopt;
  return kFirst + static_cast<char32_t>(it->second);
}

StandIns& stand_ins() {
  static StandIns table(StandIns::kLast - StandIns::kFirst + 1,
                        [](char32_t s, char32_t c) { glyph_supply().show_stand_in(s, c); });
  return table;
}

ToolkitText toolkit_text(std::string_view utf8, bool hold) {
  ToolkitText out;
  if (!may_need_stand_ins(utf8)) {
    out.text = utf8;
    return out;
  }
  out.text = mapped(utf8, [&](char32_t c) -> std::optional<char32_t> {
    if (!needs_stand_in(c)) return c;
    const auto s = stand_ins().lend(c, hold);
    // The character becomes U+FFFD in the text, and whole marks the text as unfit for editing.
    if (!s) out.whole = false;
    return s;
  });
  return out;
}

std::string to_toolkit_text(std::string_view utf8) { return toolkit_text(utf8).text; }

std::string from_toolkit_text(std::string_view utf8) {
  if (!may_need_stand_ins(utf8)) return std::string(utf8);
  return mapped(utf8, [](char32_t c) -> std::optional<char32_t> { return stood_in_char(c); });
}

char32_t stood_in_char(char32_t c) { return stand_ins().real(c); }

bool type_into_toolkit(std::string_view utf8) {
  ImGuiIO& io = ImGui::GetIO();
  if (!may_need_stand_ins(utf8)) {
    io.AddInputCharactersUTF8(std::string(utf8).c_str());
    return true;
  }
  ToolkitTextState& st = state();
  size_t needed = 0;
  for_each_char(utf8, [&](char32_t c) { needed += needs_stand_in(c); });
  // The count comes first so the text is taken in full or not at all. A partly typed string would
  // otherwise lose its tail.
  if (st.carrying + needed > st.carried.size()) return false;
  for_each_char(utf8, [&](char32_t c) {
    if (needs_stand_in(c)) {
      st.carried[st.carrying] = c;
      c = kFirstCarrier + static_cast<char32_t>(st.carrying++);
    }
    io.AddInputCharacter(static_cast<unsigned int>(c));
  });
  return true;
}

void edit_field_text(uint32_t id, std::string_view text) {
  ToolkitTextState& st = state();
  if (st.edited_field != id) stand_ins().release_held();
  st.edited_field = id;
  // Every stand-in the field's text shows stays its own while the field is
  // edited: its undo steps may bring back any of them.
  if (may_need_stand_ins(text))
    mapped(text, [](char32_t c) -> std::optional<char32_t> {
      const char32_t real = stood_in_char(c);
      if (real != c) stand_ins().lend(real, true);
      return c;
    });
}

void begin_toolkit_text_frame() {
  ToolkitTextState& st = state();
  stand_ins().next_frame();
  // Carriers are valid only within the frame they were typed in. Later the filter discards them,
  // because k reaches carrying.
  st.carrying = 0;
  ImGuiContext* g = ImGui::GetCurrentContext();
  // The edit stays open while the field is the toolkit's active item.
  if (!st.edited_field || (g && g->ActiveId == st.edited_field)) return;
  // The field closed: its stand-ins go back, and the toolkit forgets its
  // edit, whose undo steps hold them.
  if (stand_ins().holding() && g && g->InputTextState.ID == st.edited_field) g->InputTextState.ID = 0;
  stand_ins().release_held();
  st.edited_field = 0;
}

int toolkit_char_filter(ImGuiInputTextCallbackData* data) {
  if (data->EventFlag != ImGuiInputTextFlags_CallbackCharFilter || !is_carrier(data->EventChar)) return 0;
  ToolkitTextState& st = state();
  const size_t k = data->EventChar - kFirstCarrier;
  if (k >= st.carrying) return 1;
  const auto s = stand_ins().lend(st.carried[k], true);
  if (!s) {
    tell_about_toolkit_text("Too many different characters in this field: the typed one was not added");
    return 1;
  }
  data->EventChar = static_cast<ImWchar>(*s);
  return 0;
}

std::optional<std::string> take_toolkit_text_notice() { return std::exchange(state().notice, std::nullopt); }

void tell_about_toolkit_text(std::string line) {
  // Only the first line is kept until the notice is taken.
  if (!state().notice) state().notice = std::move(line);
}

}  // namespace korvane
