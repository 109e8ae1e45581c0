#pragma once
// The toolkit holds a text's characters in 16 bits: it would turn every
// character above U+FFFF into the replacement character and lose it when a
// field gives its text back. While the toolkit holds a text, each such
// character (and each of the Private Use Area, where the stand-ins live)
// has a stand-in of its own from the Private Use Area; the text it gives
// back gets the real characters again. Glyphs are looked up for the
// character a stand-in stands for. Used on the window's thread.
#include <string>
#include <string_view>

namespace korvane {

// Whether `utf8` may hold a character that needs a stand-in (cheap: any
// lead byte of U+E000 and above).
bool may_need_stand_ins(std::string_view utf8);

// The text with stand-ins for the toolkit.
std::string to_toolkit_text(std::string_view utf8);

// The text the toolkit gave back with the real characters again.
std::string from_toolkit_text(std::string_view utf8);

// The character a stand-in stands for; any other character as it is.
char32_t stood_in_char(char32_t c);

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
