#pragma once
// The toolkit's stacks (open windows and popups, pushed styles, fonts, ids,
// groups) marked before a step of the frame, and closed back to that mark
// when the step failed halfway, so that the frame ends balanced and the next
// one starts clean.
namespace korvane {

struct GuiStackMark {
  int windows = 0, ids = 0, colours = 0, style_vars = 0, fonts = 0;
  int focus_scopes = 0, groups = 0, item_flags = 0, disabled = 0;
};

// Of the current GUI frame; zeros outside one.
GuiStackMark imgui_stack_mark();

// Ends every table, tree, group, window and popup begun after the mark and
// pops what was pushed after it.
void imgui_close_to(const GuiStackMark& mark);

}  // namespace korvane
