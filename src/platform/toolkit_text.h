#pragma once
// The toolkit holds a text's characters in 16 bits: it would turn every
// character above U+FFFF into the replacement character and lose it when a
// field gives its text back. While the toolkit holds a text, each such
// character (and each of the Private Use Area, where the stand-ins live)
// has a stand-in of its own from the Private Use Area; the text it gives back gets the real
// characters again. Glyphs are looked up for the character a stand-in
// stands for.
//
// Stand-ins are lent, never given for good: a label's for the frames that
// draw it, a field's for as long as it is edited. One no frame drew since
// the last goes to the next character that needs one, so that no number
// of different characters over a window's life uses them up. Text the
// window draws itself (the painter) needs none. Used on the window's thread.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct ImGuiInputTextCallbackData;

namespace korvane {

// Whether `utf8` may hold a character that needs a stand-in (cheap: any
// lead byte of U+E000 and above).
bool may_need_stand_ins(std::string_view utf8);

// Whether the toolkit cannot hold `c` as it is.
bool needs_stand_in(char32_t c);

// The stand-ins of one window's toolkit.
class StandIns {
 public:
  static constexpr char32_t kFirst = 0xE000, kLast = 0xF8FF;
  // `changed` is told when a stand-in begins to stand for another character.
  explicit StandIns(size_t count = kLast - kFirst + 1, std::function<void(char32_t, char32_t)> changed = {});

  // The stand-in of `c` for this frame, or, with `hold`, until the field
  // being edited closes; none when every stand-in is in use.
  std::optional<char32_t> lend(char32_t c, bool hold);
  // The character `s` stands for now; any other character as it is.
  char32_t real(char32_t s) const;
  // The stand-in `c` has now, if any.
  std::optional<char32_t> current(char32_t c) const;
  // A new frame begins: stand-ins drawn by neither this nor the last may
  // go to other characters.
  void next_frame() { ++frame_; }
  // The field's edit ended: what it held is lent like any label's.
  void release_held();
  bool holding() const { return !held_.empty(); }

 private:
  struct Slot {
    char32_t c = 0;
    uint32_t used = 0;
    int32_t prev = -1, next = -1;  // in the order of last use, when not held
    bool lent = false, held = false;
  };
  void unlink(int32_t i);
  void append(int32_t i);
  std::optional<int32_t> take();

  std::vector<Slot> slots_;
  std::unordered_map<char32_t, int32_t> of_;
  std::vector<int32_t> held_;
  size_t fresh_ = 0;  // slots never lent yet, from here on
  int32_t oldest_ = -1, newest_ = -1;
  uint32_t frame_ = 2;
  std::function<void(char32_t, char32_t)> changed_;
};

// The window's stand-ins.
StandIns& stand_ins();

// A text with stand-ins for the toolkit; `whole` is false when some
// character got none (it shows as the replacement box, and the text must
// not be edited: its edit would lose that character).
struct ToolkitText {
  std::string text;
  bool whole = true;
};
ToolkitText toolkit_text(std::string_view utf8, bool hold = false);

// The text with stand-ins for showing it this frame.
std::string to_toolkit_text(std::string_view utf8);

// The text the toolkit gave back with the real characters again.
std::string from_toolkit_text(std::string_view utf8);

// The character a stand-in stands for; any other character as it is.
char32_t stood_in_char(char32_t c);

// Gives typed text to the toolkit. Its keyboard filter would drop the
// stand-ins of characters it cannot hold, so it gets characters it lets
// through in their place (surrogates, which no well-formed text holds, up
// to 2,048 a frame), swapped in the field for the typed character's
// stand-in. False, giving nothing, when this frame carries as many as it
// can: the text waits for the next.
bool type_into_toolkit(std::string_view utf8);

// The edit of a text field, by its toolkit id: begun for its frames while
// the field is active, ended by the frame after it is not.
void edit_field_text(uint32_t id, std::string_view toolkit_text);
// Called as each frame of the window begins, before its events reach the
// toolkit.
void begin_toolkit_text_frame();

// The filter every text field gives the toolkit: swaps carried typed
// characters for their stand-ins, held while the field is edited.
int toolkit_char_filter(ImGuiInputTextCallbackData* data);

// A line for the status, when typed or pasted characters could not be
// taken or a text could not be edited.
std::optional<std::string> take_toolkit_text_notice();
void tell_about_toolkit_text(std::string line);

// A text for a toolkit widget that shows it (a label, a list row, a
// tooltip): the text itself, or a copy with stand-ins when it needs them.
// Lives as long as the widget call: `ImGui::Selectable(ToolkitLabel(name).c_str())`.
class ToolkitLabel {
 public:
  explicit ToolkitLabel(const char* text) : text_(text) {
    if (may_need_stand_ins(text)) text_ = (held_ = to_toolkit_text(text)).c_str();
  }
  explicit ToolkitLabel(const std::string& text) : ToolkitLabel(text.c_str()) {}
  ToolkitLabel(const ToolkitLabel&) = delete;
  ToolkitLabel& operator=(const ToolkitLabel&) = delete;
  const char* c_str() const { return text_; }

 private:
  std::string held_;
  const char* text_;
};

}  // namespace korvane
