/*
 * Draws one frame of the dialogs that edit the document: sample properties, insert silence and
 * amp. Each window runs between begin_dialog_window and end_dialog_window. While the user works,
 * it edits the fields of its Dialog alternative directly. The document changes only on the
 * confirming button or Enter, when the matching accept function runs inside run_guarded and
 * frame.keep_open is cleared. Cancel clears keep_open without running it. Sizes are GUI points
 * turned into ImGui units by pts with the zoom.
 */
#include "ui/imgui/document_windows.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <array>
#include <cmath>

#include "app/dialogs/document_dialogs.h"
#include "app/commands/failure_boundary.h"
#include "ui/dialog_layout.h"
#include "ui/imgui/dialog_widgets.h"
#include "ui/imgui/toolkit_chrome.h"

namespace korvane {

namespace {

// Opens a two-column grid with `column_gap` and `row_gap` GUI points.
bool begin_grid(const char* id, float column_gap, float row_gap, float zoom) {
  // Each cell is padded by half a gap on every side, so neighbours end up a whole gap apart. A
  // column gap of 8 gives 4 on each side.
  ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(pts(column_gap / 2, zoom), pts(row_gap / 2, zoom)));
  const bool open = ImGui::BeginTable(id, 2, ImGuiTableFlags_SizingFixedFit);
  // When the table does not open, the padding is popped here. end_grid then must not be called,
  // and callers call it only on true.
  if (!open) ImGui::PopStyleVar();
  return open;
}

void end_grid() {
  // The table ends before its padding is popped, matching the order in which they were opened.
  ImGui::EndTable();
  ImGui::PopStyleVar();
}

}  // namespace

void sample_properties_window(AppState& app, Dialog::SampleProperties& d, DialogFrame& frame, float zoom) {
  begin_dialog_window("properties", "Sample properties", zoom);
  // comments_focused lets Enter inside the multi-line comments box stay there instead of
  // confirming the dialog.
  bool comments_focused = false, ok = false;
  if (begin_grid("properties", 8, 12, zoom)) {
    grid_label("Title");
    ImGui::SetNextItemWidth(pts(300, zoom));
    // Keyboard focus goes to the title only on the frame the window first appears, so later clicks
    // elsewhere keep their focus.
    if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
    text_field("##title", &d.title);
    note_dialog_item("Title");

    grid_label("Comments");
    text_box("##comments", &d.comments,
             ImVec2(pts(300, zoom), ImGui::GetTextLineHeight() * 4 + ImGui::GetStyle().FramePadding.y * 2));
    comments_focused = ImGui::IsItemActive();

    grid_label("Filename");
    ImGui::SetNextItemWidth(pts(300, zoom));
    text_field("##filename", &d.filename);

    grid_label("Sample rate (Hz)");
    // AlwaysClamp keeps typed values inside 8000 to 384000 Hz as well as dragged ones.
    const uint32_t min_rate = 8000, max_rate = 384000;
    ImGui::SetNextItemWidth(pts(120, zoom));
    with_chrome(ImGui::DragScalar("##rate", ImGuiDataType_U32, &d.rate, 0.25f, &min_rate, &max_rate, "%u",
                                  ImGuiSliderFlags_AlwaysClamp));
    note_dialog_item("Sample rate");
    ImGui::SameLine();
    with_chrome(ImGui::Checkbox("Resample", &d.resample), ItemFrame::CheckBox);

    grid_label("Tempo (BPM)");
    ImGui::SetNextItemWidth(pts(120, zoom));
    // Tempo is held between 20 and 999.999 BPM whether dragged or typed.
    with_chrome(ImGui::DragFloat("##bpm", &d.bpm, 0.1f, 20.0f, 999.999f, "%.3f", ImGuiSliderFlags_AlwaysClamp));
    ImGui::SameLine();
    if (with_chrome(ImGui::Button("Round##bpm"))) d.bpm = std::round(d.bpm);
    ImGui::SameLine();
    if (with_chrome(ImGui::Button("Limit"))) d.bpm = limit_tempo(d.bpm);
    hover_text("Fold double/half tempo into 80-160 BPM");

    // The label follows properties_count_selection, so the beat count means the selection's length
    // when that returns true.
    grid_label(properties_count_selection(app) ? "Selection (beats)" : "Length (beats)");
    ImGui::SetNextItemWidth(pts(120, zoom));
    with_chrome(ImGui::DragFloat("##beats", &d.beats, 0.1f, 0.0f, 100000.0f, "%.3f", ImGuiSliderFlags_AlwaysClamp));
    ImGui::SameLine();
    if (with_chrome(ImGui::Button("Round##beats"))) d.beats = std::round(d.beats);
    ImGui::SameLine();
    if (with_chrome(ImGui::Button("Set tempo"))) {
      // When tempo_from_beats gives no value, the tempo is left as it was.
      if (auto bpm = tempo_from_beats(d.beats, properties_seconds(app))) d.bpm = *bpm;
    }
    hover_text("Work out the tempo from this many beats");

    grid_label("Grid");
    with_chrome(ImGui::Checkbox("Synced (otherwise the grid follows the sample tempo)", &d.synced), ItemFrame::CheckBox);
    end_grid();
  }
  // The buttons are drawn even when the grid failed to open.
  ImGui::Separator();
  if (with_chrome(ImGui::Button("OK"))) ok = true;
  note_dialog_item("OK");
  ImGui::SameLine();
  // Cancel only ends the dialog; accept_sample_properties is not called.
  if (with_chrome(ImGui::Button("Cancel"))) frame.keep_open = false;
  note_dialog_item("Cancel");
  end_dialog_window();
  // Acting after end_dialog_window keeps the window's Begin and End paired. keep_open is cleared
  // whether or not the guarded call succeeds.
  if (ok || (frame.enter && !comments_focused)) {
    run_guarded(app, "change the sample's properties", [&] { accept_sample_properties(app, d); });
    frame.keep_open = false;
  }
}

void insert_silence_window(AppState& app, Dialog::InsertSilence& d, DialogFrame& frame, float zoom) {
  static constexpr std::array<const char*, 3> kUnits = {"Bars", "Beats", "Seconds"};
  begin_dialog_window("insert_silence", "Insert silence", zoom, 300);
  ImGui::TextUnformatted("Inserted at the start of the selection, or at the play-head.");
  ImGui::Dummy(ImVec2(0, pts(6, zoom)));
  const double min_length = 0.0, max_length = 100000.0;
  ImGui::SetNextItemWidth(pts(120, zoom));
  with_chrome(ImGui::DragScalar("##length", ImGuiDataType_Double, &d.length, 0.05f, &min_length, &max_length, "%.3f",
                                ImGuiSliderFlags_AlwaysClamp));
  note_dialog_item("Length");
  ImGui::SameLine();
  // A stored unit past the end shows as "Bars" but leaves d.unit unchanged until a choice is made.
  const char* unit = kUnits[d.unit < kUnits.size() ? d.unit : 0];
  if (begin_dialog_combo("##unit", unit, pts(100, zoom), frame)) {
    for (size_t i = 0; i < kUnits.size(); ++i)
      if (ImGui::Selectable(kUnits[i], d.unit == i)) d.unit = static_cast<uint8_t>(i);
    ImGui::EndCombo();
  }
  ImGui::Dummy(ImVec2(0, pts(8, zoom)));
  static constexpr std::array<const char*, 2> kButtons = {"Insert", "Cancel"};
  // The result is empty when no button was pressed; 0 is Insert and 1 is Cancel.
  const auto clicked = centered_button_row(kButtons, zoom);
  end_dialog_window();
  // Enter inserts only while no toolkit popup is open.
  const bool insert = clicked == 0u || (frame.enter && !frame.toolkit_popup_open);
  if (insert) run_guarded(app, "insert silence", [&] { insert_silence_from_dialog(app, d); });
  // Either button closes the window; only Insert or Enter inserts silence.
  if (insert || clicked) frame.keep_open = false;
}

void amp_window(AppState& app, Dialog::Amp& d, DialogFrame& frame, float zoom, const DialogPainter& painter_for) {
  // Pushed before the window begins and popped right after, so only this window gets the narrow
  // padding.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, pts(6, zoom)));
  begin_dialog_window("amp", "Amp", zoom, 180, 180);
  ImGui::PopStyleVar();
  const ThemePalette pal = theme_palette(app.dark);
  const ImVec2 origin = ImGui::GetCursorScreenPos();
  const float width = ImGui::GetContentRegionAvail().x;
  // The columns are laid out in points from the cursor and the available width, both divided by
  // zoom.
  const auto columns = amp_columns({origin.x / zoom, origin.y / zoom}, width / zoom);
  static constexpr std::array<const char*, 3> kCaptions = {"Left", "Left / Right", "Right"};
  // Pointers into the dialog, so each slider writes its own field.
  const std::array<float*, 3> gains = {&d.left, &d.both, &d.right};
  Painter& painter = painter_for(ImGui::GetWindowDrawList());
  for (size_t i = 0; i < 3; ++i) {
    const UiRect& s = columns[i].slider;
    // The hit area reaches 6 points past the slider on each side, 12 points wider in all.
    ImGui::SetCursorScreenPos(ImVec2((s.left - 6) * zoom, s.top * zoom));
    ImGui::PushID(static_cast<int>(i));
    ImGui::InvisibleButton("gain", ImVec2((s.width() + 12) * zoom, s.height() * zoom));
    note_dialog_item(kCaptions[i]);
    // A double click puts the gain back to 1; the press that made it, held
    // on, must not take the gain from the pointer again until released.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    // Because the ID is made under PushID(i), each column keeps its own flag in the window's
    // storage.
    const ImGuiID reset_held = ImGui::GetID("reset_held");
    // There are three states. A double click sets the gain to 1 and raises the flag. An inactive
    // slider lowers the flag. An active slider with the flag down takes its gain from the
    // pointer's height.
    if (ImGui::IsItemHovered() && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
      *gains[i] = 1.0f;
      storage->SetBool(reset_held, true);
    } else if (!ImGui::IsItemActive()) {
      storage->SetBool(reset_held, false);
    } else if (!storage->GetBool(reset_held)) {
      *gains[i] = amp_gain_at(s, ImGui::GetIO().MousePos.y / zoom);
    }
    ImGui::PopID();
    // Painted after the input is handled, so the column shows this frame's gain.
    paint_amp_column(painter, columns[i], kCaptions[i], *gains[i], amp_column_colour(pal, i), pal, app.dark);
  }
  // The layout goes on below the sliders: the button row starts 57 points
  // (and the item spacing) further down.
  ImGui::SetCursorScreenPos(ImVec2(origin.x, (columns[0].slider.bottom) * zoom));
  ImGui::Dummy(ImVec2(width, 0));
  // The next item adds the item spacing by itself, so it is taken off here. With spacing 4 at zoom
  // 1 the dummy is 53 points, and 57 in all.
  ImGui::Dummy(ImVec2(0, pts(57, zoom) - ImGui::GetStyle().ItemSpacing.y));
  static constexpr std::array<const char*, 2> kButtons = {"Apply", "Cancel"};
  const auto clicked = centered_button_row(kButtons, zoom);
  ImGui::Dummy(ImVec2(0, pts(8, zoom)));
  end_dialog_window();
  // The window has no list, so Enter applies with no popup check.
  const bool apply = clicked == 0u || frame.enter;
  if (apply) run_guarded(app, "change the level", [&] { apply_amp(app, d); });
  if (apply || clicked) frame.keep_open = false;
}

}  // namespace korvane
