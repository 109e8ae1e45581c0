/*
 * Draws the open dialog for one frame with Dear ImGui. A message box is laid out in GUI points
 * over the whole display and drawn as two front-most layer windows. The backdrop layer swallows
 * input, and the card layer holds invisible buttons. Both are painted through painters that
 * DialogPainter hands out, and the answer is then carried out inside run_guarded. Every other
 * dialog kind is sent by std::visit to its own window function, which sets frame.keep_open.
 * imgui_dialogs wraps draw_dialog in a closure that owns the text measurer and the painters of the
 * latest call.
 */
#include "ui/imgui/dialog_windows.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <memory>
#include <string>

#include "app/commands/failure_boundary.h"
#include "ui/imgui/dialog_widgets.h"
#include "ui/imgui/document_windows.h"
#include "ui/imgui/imgui_painter.h"
#include "ui/imgui/marker_windows.h"
#include "ui/imgui/settings_windows.h"
#include "ui/imgui/update_window.h"
#include "ui/message_box.h"

namespace korvane {

namespace {

// The layer has no title, no frame, no background and no keyboard navigation, and the wheel does
// not scroll it. Everything seen in it comes from the painter.
constexpr ImGuiWindowFlags kLayerFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground |
                                         ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoScrollWithMouse;

// A borderless, paddingless ImGui window over `r` (GUI points), in front of
// everything drawn before it.
void begin_layer(const char* id, UiRect r, float zoom) {
  // Layout rectangles are in GUI points and ImGui positions are points times zoom. For example,
  // left 10 at zoom 1.5 gives x 15.
  ImGui::SetNextWindowPos(ImVec2(r.left * zoom, r.top * zoom));
  ImGui::SetNextWindowSize(ImVec2(r.width() * zoom, r.height() * zoom));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  // A minimum size of one keeps ImGui from enlarging a small layer to its default minimum window
  // size.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
  ImGui::Begin(id, nullptr, kLayerFlags);
  // Each layer goes above every window begun before it, so the card, begun after the backdrop,
  // stays on top of it.
  ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
}

void end_layer() {
  ImGui::End();
  // Pops the three style variables that begin_layer pushed; the two calls must stay paired.
  ImGui::PopStyleVar(3);
}

}  // namespace

std::optional<size_t> message_box(const MessageBoxSpec& spec, const ThemePalette& pal, float zoom,
                                  const DialogFrame& frame, const DialogPainter& painter_for,
                                  const TextMeasurer& measurer) {
  const ImVec2 display = ImGui::GetMainViewport()->Size;
  // The area is the display divided by zoom. A 1200 by 800 display at zoom 2 is laid out as 600 by
  // 400 points.
  const MessageBoxLayout layout =
      layout_message_box(spec, UiRect{0, 0, display.x / zoom, display.y / zoom}, measurer);

  // The backdrop takes every click and drag, so nothing beneath reacts.
  begin_layer("##korvane_backdrop", layout.backdrop, zoom);
  // One invisible item spans the whole backdrop, so presses land on it and not on windows drawn
  // earlier.
  ImGui::InvisibleButton("backdrop", ImVec2(layout.backdrop.width() * zoom, layout.backdrop.height() * zoom));
  // Kept so the backdrop can be painted after the card's buttons are known, on its own window's
  // list.
  ImDrawList* backdrop_list = ImGui::GetWindowDrawList();
  end_layer();

  begin_layer("##korvane_message_box", layout.card, zoom);
  std::optional<size_t> clicked, hovered;
  for (size_t i = 0; i < layout.buttons.size(); ++i) {
    const UiRect& r = layout.buttons[i];
    ImGui::SetCursorScreenPos(ImVec2(r.left * zoom, r.top * zoom));
    // Every button shares the label "button", so the index makes each ID distinct.
    ImGui::PushID(static_cast<int>(i));
    // If two rectangles overlap, the later index wins for both click and hover.
    if (ImGui::InvisibleButton("button", ImVec2(r.width() * zoom, r.height() * zoom))) clicked = i;
    if (ImGui::IsItemHovered()) {
      hovered = i;
      ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }
    ImGui::PopID();
  }
  // The backdrop is painted first, then the card with its shadow outside
  // the card's window.
  ImDrawList* card_list = ImGui::GetWindowDrawList();
  // A full-screen clip lets the card's shadow reach past the card window's own rectangle.
  card_list->PushClipRectFullScreen();
  paint_message_backdrop(painter_for(backdrop_list), layout.backdrop);
  paint_message_box(painter_for(card_list), layout, spec, pal, hovered);
  card_list->PopClipRect();
  end_layer();
  return message_box_answer(spec, clicked, frame.enter, frame.escape);
}

void draw_dialog(AppState& app, Shell& shell, Dialog& dialog, DialogFrame& frame, const DialogPainter& painter_for,
                 const TextMeasurer& measurer) {
  const ThemePalette pal = theme_palette(app.dark);
  // A zoom of zero or less falls back to 1, so the divisions by zoom in the layout stay defined.
  const float zoom = shell.zoom() > 0.0f ? shell.zoom() : 1.0f;
  if (auto spec = message_box_of(app, dialog)) {
    const auto index = message_box(*spec, pal, zoom, frame, painter_for, measurer);
    // Starts false, so the box closes if the guarded call never sets it.
    bool keep_open = false;
    run_guarded(app, "finish the answer", [&] { keep_open = answer_message_box(app, shell, dialog, index); });
    frame.keep_open = keep_open;
    return;
  }
  // No visit branch handles SoftwareUpdate, so its window and keep_open come only from here.
  if (std::holds_alternative<Dialog::SoftwareUpdate>(dialog.kind))
    frame.keep_open = draw_update_window(app, shell, frame.enter, frame.escape);
  // Each alternative matches at most one branch; a kind with no branch draws nothing here.
  std::visit(
      [&](auto& d) {
        using D = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<D, Dialog::SampleProperties>) sample_properties_window(app, d, frame, zoom);
        if constexpr (std::is_same_v<D, Dialog::InsertSilence>) insert_silence_window(app, d, frame, zoom);
        if constexpr (std::is_same_v<D, Dialog::Amp>) amp_window(app, d, frame, zoom, painter_for);
        if constexpr (std::is_same_v<D, Dialog::EditMarker>) edit_marker_window(app, d, frame, zoom);
        if constexpr (std::is_same_v<D, Dialog::RenameAll>) rename_all_window(app, d, frame, zoom);
        if constexpr (std::is_same_v<D, Dialog::TriggerNotes>) trigger_notes_window(app, d, frame, zoom);
        if constexpr (std::is_same_v<D, Dialog::About>) about_window(app, frame, zoom);
        if constexpr (std::is_same_v<D, Dialog::Preferences>) preferences_window(app, shell, frame, painter_for);
      },
      dialog.kind);
  show_what_a_closed_list_chose(frame, shell);
}

std::function<void(AppState&, Shell&, Dialog&, DialogFrame&)> imgui_dialogs() {
  struct Tools {
    ImGuiTextMeasurer measurer;
    std::vector<std::unique_ptr<ImGuiPainter>> painters;
  };
  // Shared, so every copy of the returned std::function uses the same measurer and painter list.
  auto tools = std::make_shared<Tools>();
  return [tools](AppState& app, Shell& shell, Dialog& dialog, DialogFrame& frame) {
    const float zoom = shell.zoom();
    // The previous call's painters are freed here, so a painter stays valid until the next call.
    tools->painters.clear();
    draw_dialog(
        app, shell, dialog, frame,
        [&](ImDrawList* list) -> Painter& {
          // Every request makes a new painter. The unique_ptr keeps each one at a fixed address
          // while the vector grows, so earlier references stay valid.
          tools->painters.push_back(std::make_unique<ImGuiPainter>(list, zoom));
          return *tools->painters.back();
        },
        tools->measurer);
  };
}

}  // namespace korvane
