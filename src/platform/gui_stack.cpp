/*
 * Records the sizes of Dear ImGui's stacks and later unwinds them. imgui_stack_mark takes the
 * sizes. imgui_close_to ends, one at a time, each window begun after the mark: it first closes
 * that window's tables, tab bars and trees, then pops its stacks back to their sizes at Begin.
 * After that it pops the remaining window's stacks to the mark. Both do nothing outside a frame.
 */
#include "platform/gui_stack.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace korvane {

namespace {

// Pops what the current window holds above the given sizes.
void pop_to(ImGuiContext& g, const GuiStackMark& m) {
  ImGuiWindow* window = g.CurrentWindow;
  while (g.GroupStack.Size > m.groups) ImGui::EndGroup();
  while (window && window->IDStack.Size > m.ids) ImGui::PopID();
  while (g.DisabledStackSize > m.disabled) ImGui::EndDisabled();
  while (g.ItemFlagsStack.Size > m.item_flags) ImGui::PopItemFlag();
  while (g.ColorStack.Size > m.colours) ImGui::PopStyleColor();
  while (g.StyleVarStack.Size > m.style_vars) ImGui::PopStyleVar();
  while (g.FontStack.Size > m.fonts) ImGui::PopFont();
  while (g.FocusScopeStack.Size > m.focus_scopes) ImGui::PopFocusScope();
}

}  // namespace

GuiStackMark imgui_stack_mark() {
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  if (!ctx || !ctx->WithinFrameScope) return {};
  ImGuiContext& g = *ctx;
  return {g.CurrentWindowStack.Size,
          g.CurrentWindow ? g.CurrentWindow->IDStack.Size : 0,
          g.ColorStack.Size,
          g.StyleVarStack.Size,
          g.FontStack.Size,
          g.FocusScopeStack.Size,
          g.GroupStack.Size,
          g.ItemFlagsStack.Size,
          g.DisabledStackSize};
}

void imgui_close_to(const GuiStackMark& mark) {
  ImGuiContext* ctx = ImGui::GetCurrentContext();
  if (!ctx || !ctx->WithinFrameScope) return;
  ImGuiContext& g = *ctx;
  // The bottom window is the toolkit's implicit one, which the frame ends itself, so one window
  // always stays. A mark taken outside a frame (zero windows) therefore never reaches the final
  // pop.
  while (g.CurrentWindowStack.Size > mark.windows && g.CurrentWindowStack.Size > 1) {
    ImGuiWindow* window = g.CurrentWindow;
    while (g.CurrentTable && (g.CurrentTable->OuterWindow == window || g.CurrentTable->InnerWindow == window))
      ImGui::EndTable();
    while (g.CurrentTabBar) ImGui::EndTabBar();
    while (window->DC.TreeDepth > 0) ImGui::TreePop();
    const ImGuiStackSizes& begun = g.CurrentWindowStack.back().StackSizesOnBegin;
    // One id stays because Begin pushes the window's own id.
    pop_to(g, {0, 1, begun.SizeOfColorStack, begun.SizeOfStyleVarStack, begun.SizeOfFontStack,
               begun.SizeOfFocusScopeStack, begun.SizeOfGroupStack, begun.SizeOfItemFlagsStack,
               begun.SizeOfDisabledStack});
    if (window->Flags & ImGuiWindowFlags_ChildWindow)
      ImGui::EndChild();
    else
      ImGui::End();
  }
  // The remaining stacks are popped only when the windows came back exactly to the mark's count.
  if (g.CurrentWindowStack.Size == mark.windows) pop_to(g, mark);
}

}  // namespace korvane
