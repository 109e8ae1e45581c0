/*
 * Draws the audio settings and the Record options panel with Dear ImGui each frame, straight from
 * AppState and its engine. Most choices go through choose_* calls. The click delay, duration
 * amount, start mode and trigger level are written into AppState directly. record_options_window
 * places the floating window, builds a SettingsUi around this frame's painter, palette, zoom and
 * DialogFrame, draws record_options_panel, and only after End decides whether Escape or an outside
 * press closes the panel. Each begin_non_interactive pairs with end_non_interactive, and the panel
 * must be drawn before show_what_a_closed_list_chose, because begin_dialog_combo is what sets
 * frame.toolkit_popup_open.
 */
#include "ui/imgui/audio_settings_panel.h"
#include "platform/gui_tooltip.h"

#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/dialogs/audio_settings.h"
#include "app/duties/link_duties.h"
#include "app/dialogs/settings_windows.h"
#include "engine/audio_system.h"
#include "platform/fonts.h"
#include "platform/toolkit_text.h"
#include "prefs/prefs_apply.h"
#include "ui/imgui/dialog_widgets.h"
#include "ui/imgui/imgui_painter.h"
#include "ui/imgui/imgui_widgets.h"
#include "ui/settings_look.h"
#include "ui/shared_widgets.h"
#include "ui/imgui/toolkit_chrome.h"

namespace korvane {

namespace {

// Text at a baked size of the proportional face.
void sized_text(float points, const std::string& text, bool wrapped = false) {
  // font_at may give no font; then the current font is used and neither push nor pop runs, so the
  // font stack stays balanced.
  ImFont* font = font_at(FontFace::Inter, points);
  if (font) ImGui::PushFont(font);
  if (wrapped) wrapped_text(text);
  else ImGui::TextUnformatted(ToolkitLabel(text).c_str());
  if (font) ImGui::PopFont();
}

// A drop-down the available width less 8 points.
float wide_combo_width(float zoom) { return ImGui::GetContentRegionAvail().x - pts(8, zoom); }

void audio_system_row(AppState& app, SettingsUi& ui, bool locked) {
  if (!audio_system_row_shown(app)) return;
  small_caption(ui.painter, ui.zoom, ui.pal.text, "Audio system");
  // Read before the combo, so the ticks show the selection this frame began with; the note below
  // calls is_asio_selected again, so a choice made this frame shows its note at once.
  const bool jack = is_asio_selected();
  begin_non_interactive(locked);
  if (begin_dialog_combo("##audio_system", audio_system_label(app).c_str(), wide_combo_width(ui.zoom), ui.frame)) {
    if (ImGui::Selectable(system_audio_label(app).c_str(), !jack)) choose_audio_system(app, false);
    if (ImGui::Selectable("JACK", jack)) choose_audio_system(app, true);
    ImGui::EndCombo();
  }
  end_non_interactive();
  hover_text(
      "JACK talks to your audio interface through its server for the lowest delay. Pick the server below as both "
      "Input and Output.");
  if (is_asio_selected())
    sized_text(12.0f, "JACK uses one server for input and output, and the server sets the buffer size.", true);
}

void input_device_row(AppState& app, SettingsUi& ui, bool locked) {
  small_caption(ui.painter, ui.zoom, ui.pal.text, "Input");
  // No chosen input device (an empty optional) is shown and ticked as "Default input".
  const std::string shown = app.input_device.value_or("Default input");
  // Under JACK the input's server is the output's: choosing reopens it.
  begin_non_interactive(locked && is_asio_selected());
  if (begin_dialog_combo("##input_device", shown.c_str(), wide_combo_width(ui.zoom), ui.frame)) {
    if (ImGui::Selectable("Default input", !app.input_device)) choose_input_device(app, std::nullopt);
    // The loop walks a copy, so it is unaffected if choose_input_device changes
    // app.input_device_names while the list is drawn.
    const std::vector<std::string> names = app.input_device_names;
    for (size_t i = 0; i < names.size(); ++i) {
      // IDs by index keep two devices with the same name apart as separate choices.
      ImGui::PushID(static_cast<int>(i));
      if (ImGui::Selectable(ToolkitLabel(names[i]).c_str(), app.input_device == names[i]))
        choose_input_device(app, names[i]);
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  end_non_interactive();
  hover_text(
      "Where recordings come from. Under JACK, Korvane's input ports (korvane-in) start out joined to the "
      "interface's inputs, and other programs can be connected to them instead: Korvane keeps the connections "
      "you make.");
}

void input_route_row(AppState& app, SettingsUi& ui, bool locked) {
  AudioEngine& e = app.engine;
  // The row is left out entirely when input_route_row_shown says so; its choices follow the input
  // device's channel count.
  if (!input_route_row_shown(e)) return;
  const ChannelRoute current = input_route(e);
  begin_non_interactive(locked);
  if (begin_dialog_combo("##input_route", route_label("Input", current).c_str(), wide_combo_width(ui.zoom),
                         ui.frame)) {
    for (ChannelRoute r : channel_route_choices(e.input_device_channels))
      if (ImGui::Selectable(route_label("Input", r).c_str(), r == current)) choose_input_route(app, r);
    ImGui::EndCombo();
  }
  end_non_interactive();
}

void buffer_row(AppState& app, SettingsUi& ui, bool locked) {
  AudioEngine& e = app.engine;
  // The combo is greyed when streams are locked or the interface fixes the buffer, and the tooltip
  // below says which of the two cases applies.
  const bool adjustable = buffer_adjustable(e);
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("Buffer");
  ImGui::SameLine();
  begin_non_interactive(locked || !adjustable);
  if (begin_dialog_combo("##buffer", buffer_row_text(e).c_str(), ImGui::GetContentRegionAvail().x - pts(8, ui.zoom),
                         ui.frame)) {
    // The tick follows the requested size, not what the device reports.
    for (uint32_t size : kBufferSizeChoices)
      if (ImGui::Selectable(buffer_size_label(size, e.output_rate).c_str(), size == e.requested_buffer))
        choose_buffer_size(app, size);
    ImGui::EndCombo();
  }
  end_non_interactive();
  // The last item is still the buffer combo; AllowWhenDisabled lets the tooltip show while it is
  // greyed.
  if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    wrapped_tooltip(adjustable ? "The audio buffer size for input and output. The smallest gives the lowest "
                                         "delay; raise it if you hear crackles."
                                       : "Your audio interface sets its own buffer size, so Korvane uses it as it is.");
}

void click_delay_row(AppState& app, SettingsUi& ui) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("Click delay");
  ImGui::SameLine();
  // Drag speed is per pixel, so dividing by zoom keeps 0.25 ms per point. At zoom 2 a pixel moves
  // 0.125 ms and two pixels move 0.25 ms. AlwaysClamp holds typed values inside ±200 ms too.
  ImGui::SetNextItemWidth(pts(120, ui.zoom));
  // 0.25 ms per GUI point of movement.
  with_chrome(ImGui::DragFloat("##click_delay", &app.latency_ms, 0.25f / ui.zoom, -200.0f, 200.0f, "%.2f ms",
                   ImGuiSliderFlags_AlwaysClamp));
  hover_text(
      "Recording against the click: Korvane lines the take up with the click using the times the audio system "
      "reports, plus this delay. If a take still sits late (or early) against the click, raise (or lower) it until "
      "it lands. It is remembered for this input, output and buffer.");
  // With a delay of exactly 0 there is nothing remembered, so the note is left out.
  if (app.latency_ms != 0.0f) sized_text(12.0f, "Remembered for this input and output");
}

}  // namespace

void audio_input_settings(AppState& app, SettingsUi& ui) {
  // Only called for its side effect here; the output section reads the facts it returns.
  host_facts(app);  // asked once when the settings first show
  const bool locked = streams_locked(app);
  audio_system_row(app, ui, locked);
  input_device_row(app, ui, locked);
  input_route_row(app, ui, locked);
  // The monitoring delay is shown only while monitoring is on and an input stream exists.
  if (app.monitoring && app.engine.input_stream) {
    ImGui::TextUnformatted(monitoring_label(app.keep_monitoring, monitoring_delay_ms(app.engine)).c_str());
    hover_text("Buffer delay between the input and the output. Your audio interface adds a little more.");
  }
  buffer_row(app, ui, locked);
  click_delay_row(app, ui);
  // Mono can't be switched during a recording.
  begin_non_interactive(app.recording);
  const WidgetResponse mono = toggle_switch_row(ui.painter, ui.zoom, app.record_mono, "Record as mono", ui.pal);
  end_non_interactive();
  if (mono.hovered)
    wrapped_tooltip("Mix the input down to one channel: the recording, the monitor signal and the input meters are "
                      "all mono");
}

void audio_output_settings(AppState& app, SettingsUi& ui, const char* id, float width) {
  AudioEngine& e = app.engine;
  const bool locked = streams_locked(app);
  const AudioHostFacts& facts = host_facts(app);
  // `width` is in GUI points; the combo gets it scaled by zoom.
  const std::string shown = output_shown_name(e, width, facts.default_output_name);
  const OutputDeviceChoice current = current_output_choice(e);
  begin_non_interactive(locked);
  // A hidden label built from `id` gives each window's output combo its own ImGui ID, e.g.
  // "##rec_output".
  const std::string combo_id = std::string("##") + id;
  if (begin_dialog_combo(combo_id.c_str(), shown.c_str(), pts(width, ui.zoom), ui.frame)) {
    // The pick is held until after EndCombo, so choose_output runs at most once per frame and only
    // after the list has been drawn.
    std::optional<OutputDeviceChoice> chosen;
    if (ImGui::Selectable("System default", current == OutputDeviceChoice::system_default()))
      chosen = OutputDeviceChoice::system_default();
    if (ImGui::Selectable("None (not connected to an output)", current == OutputDeviceChoice::no_output()))
      chosen = OutputDeviceChoice::no_output();
    for (size_t i = 0; i < app.output_device_names.size(); ++i) {
      const std::string& name = app.output_device_names[i];
      ImGui::PushID(static_cast<int>(i));
      if (ImGui::Selectable(ToolkitLabel(name).c_str(), current == OutputDeviceChoice::device(name)))
        chosen = OutputDeviceChoice::device(name);
      ImGui::PopID();
    }
    ImGui::EndCombo();
    if (chosen) choose_output(app, *chosen);
  }
  end_non_interactive();
  ImGui::SameLine();
  // Visible label "Refresh", ID made unique by `id`; the whole string is the name the button is
  // noted under.
  const std::string refresh = std::string("Refresh##") + id;
  if (with_chrome(ImGui::Button(refresh.c_str()))) refresh_audio_devices(app);
  note_dialog_item(refresh);

  if (output_route_row_shown(e)) {
    const ChannelRoute route = output_route(e);
    // For "##rec_output" this gives "##rec_output_route".
    const std::string route_id = combo_id + "_route";
    if (begin_dialog_combo(route_id.c_str(), route_label("Output", route).c_str(), pts(width, ui.zoom), ui.frame)) {
      for (ChannelRoute r : channel_route_choices(e.output_channels))
        if (ImGui::Selectable(route_label("Output", r).c_str(), r == route)) choose_output_route(app, r);
      ImGui::EndCombo();
    }
  }
  if (e.output_off) ImGui::TextUnformatted("Playback and monitoring are off.");
  // The error text is drawn wrapped in the palette's danger colour, and the pushed colour is
  // popped straight after.
  if (e.output_error) {
    ImGui::PushStyleColor(ImGuiCol_Text, to_imgui_colour(ui.pal.danger));
    wrapped_text(*e.output_error);
    ImGui::PopStyleColor();
  }
}

namespace {

void linked_playback_rows(AppState& app, SettingsUi& ui) {
  // Without other windows to link to, the whole section, separator included, is left out.
  if (app.link_peers.empty()) return;
  separator_line(ui.painter, ui.zoom, ui.pal.border);
  // The switch is given a copy, so app.linked_playback changes only through linked_playback_click;
  // if that click leaves it off, the chosen peer is reset to 0.
  bool on = app.linked_playback;
  const WidgetResponse r = toggle_switch_row(ui.painter, ui.zoom, on, "Linked playback", ui.pal);
  if (r.clicked) {
    linked_playback_click(app);
    if (!app.linked_playback) app.linked_peer_pid = 0;
  }
  if (r.hovered)
    wrapped_tooltip("Start playback in the other Korvane window when you record here, and stop it when the "
                      "recording stops");
  if (!app.linked_playback) return;
  const std::string shown = linked_window_shown(app);
  // With one peer there is no list; the note appears only once that peer is the linked one.
  if (app.link_peers.size() == 1) {
    if (app.link_peers.front().pid == app.linked_peer_pid) sized_text(12.0f, "Plays " + shown);
    return;
  }
  if (begin_dialog_combo("##linked_window", shown.c_str(), pts(240, ui.zoom), ui.frame)) {
    // The loop walks a copy, so it is unaffected if choose_linked_window changes app.link_peers.
    const std::vector<LinkPeer> peers = app.link_peers;
    for (const LinkPeer& p : peers) {
      // Process IDs keep each peer's row apart even when labels match.
      ImGui::PushID(static_cast<int>(p.pid));
      if (ImGui::Selectable(ToolkitLabel(linked_window_label(p)).c_str(), p.pid == app.linked_peer_pid))
        choose_linked_window(app, p.pid);
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
}

// A recording keeps the limit it started with: its audio is a ring of that
// length, and another length halfway would mix up its order.
constexpr const char* kDurationHover =
    "Keeps only the newest audio of this length. A recording keeps the limit it started with; a change applies to "
    "the next recording.";

void duration_rows(AppState& app, SettingsUi& ui) {
  using Kind = RecDurationLimit::Kind;
  separator_line(ui.painter, ui.zoom, ui.pal.border);
  small_caption(ui.painter, ui.zoom, ui.pal.text, "Recording duration");
  // Scopes the segmented control's IDs so they can't clash with the start-mode control.
  ImGui::PushID("duration");
  const auto kind = static_cast<size_t>(app.rec_duration.kind);
  ImGui::BeginGroup();
  // The chosen index is cast straight to Kind, so the label order must match the enum's values.
  if (auto chosen = segmented_choice(ui.painter, ui.zoom, {"Indefinite", "Minutes", "Megabytes"}, kind, ui.pal))
    choose_duration_kind(app.rec_duration, static_cast<Kind>(*chosen));
  ImGui::EndGroup();
  hover_text(kDurationHover);
  ImGui::PopID();
  if (app.rec_duration.kind == Kind::Indefinite) {
    ImGui::TextUnformatted("Records until memory runs out.");
    return;
  }
  const DurationRange range = duration_range(app.rec_duration.kind);
  // Minutes show one decimal and Megabytes none, each followed by the range's suffix, e.g. "%.1f"
  // plus the suffix for Minutes.
  const std::string format = std::string(app.rec_duration.kind == Kind::Minutes ? "%.1f" : "%.0f") + range.suffix;
  ImGui::SetNextItemWidth(pts(120, ui.zoom));
  // Drags at 0.1 per pixel whatever the zoom; AlwaysClamp keeps typed values within the kind's
  // range.
  with_chrome(ImGui::DragFloat("##duration_amount", &app.rec_duration.value, 0.1f, range.min, range.max, format.c_str(),
                   ImGuiSliderFlags_AlwaysClamp));
  hover_text(kDurationHover);
}

// The region switch slides open under "Append new recordings" as that turns
// on and closed as it turns off; what is not yet open is clipped away, for
// the pointer too.
void append_region_row(AppState& app, SettingsUi& ui) {
  // The openness is kept in ImGui's storage under this ID. It starts at its resting value for the
  // current setting, so the first frame does not animate.
  float& openness = *ImGui::GetStateStorage()->GetFloatRef(ImGui::GetID("append_region_open"), app.rec_append ? 1.0f : 0.0f);
  openness = step_opening(openness, app.rec_append, ImGui::GetIO().DeltaTime);
  // Asks for more frames until the openness reaches 1 or 0.
  ui.animating |= openness != (app.rec_append ? 1.0f : 0.0f);
  if (openness <= 0.0f) return;
  const ImVec2 top = ImGui::GetCursorScreenPos();
  const float whole = kSwitchRowHeight * ui.zoom + ImGui::GetStyle().ItemSpacing.y;  // the row and the gap under it
  // Only this share of the row's height is laid out; the rest is clipped away.
  const float shown = whole * opening_height_share(openness);
  const ImVec2 bottom_right(top.x + ImGui::GetContentRegionAvail().x, top.y + shown);
  ImGui::PushClipRect(top, bottom_right, true);
  // The painter clips in GUI points, hence the division by zoom.
  ui.painter.push_clip({top.x / ui.zoom, top.y / ui.zoom, bottom_right.x / ui.zoom, bottom_right.y / ui.zoom});
  const WidgetResponse region =
      toggle_switch_row(ui.painter, ui.zoom, app.append_as_region, "Make appended recording a region", ui.pal);
  ui.painter.pop_clip();
  ImGui::PopClipRect();
  if (region.hovered)
    wrapped_tooltip("With Append on, the new recording is added as an unnamed region. Double-click it to name it.");
  // Moving the cursor to the shown height makes the rows below slide with the opening instead of
  // jumping by the whole row.
  ImGui::SetCursorScreenPos(ImVec2(top.x, top.y + shown));
}

}  // namespace

void record_options_panel(AppState& app, SettingsUi& ui, bool full) {
  if (!full) {
    audio_input_settings(app, ui);
    return;
  }
  const ImVec2 spacing = ImGui::GetStyle().ItemSpacing;
  // Tighter vertical spacing for the whole panel; it is popped at its end, so every return path
  // after this push must reach that pop.
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(spacing.x, pts(6, ui.zoom)));
  const WidgetResponse append =
      toggle_switch_row(ui.painter, ui.zoom, app.rec_append, "Append new recordings", ui.pal);
  if (append.hovered) wrapped_tooltip("Add new recordings to the end of the existing data");
  append_region_row(app, ui);
  separator_line(ui.painter, ui.zoom, ui.pal.border);
  audio_input_settings(app, ui);
  separator_line(ui.painter, ui.zoom, ui.pal.border);
  small_caption(ui.painter, ui.zoom, ui.pal.text, "Output");
  audio_output_settings(app, ui, "rec_output", 196.0f);
  separator_line(ui.painter, ui.zoom, ui.pal.border);

  small_caption(ui.painter, ui.zoom, ui.pal.text, "Start recording");
  ImGui::PushID("start_mode");
  // The index is cast to RecStartMode, so the labels must stay in the enum's order.
  if (auto chosen = segmented_choice(ui.painter, ui.zoom, {"Now", "On input", "Input"},
                                     static_cast<size_t>(app.rec_mode), ui.pal))
    app.rec_mode = static_cast<RecStartMode>(*chosen);
  ImGui::PopID();
  sized_text(11.5f, std::string(rec_mode_description(app.rec_mode)), true);

  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted("Trigger level");
  ImGui::SameLine();
  // In "Now" mode no level is used, so the slider and its figure are greyed.
  begin_non_interactive(app.rec_mode == RecStartMode::Now);
  // The level stands beside the slider: inside it, the handle covered its
  // last digit at the top of the range.
  const std::string level = fmt::format("{:.3f}", app.rec_threshold);
  // "0.000" is as wide as the fixed three-decimal figure, so the slider gets the rest of the row,
  // never less than 1.
  const float level_width = ImGui::CalcTextSize("0.000").x + ImGui::GetStyle().ItemSpacing.x;
  ImGui::SetNextItemWidth(std::max(1.0f, ImGui::GetContentRegionAvail().x - level_width));
  // An empty format hides the value inside the slider. The logarithmic scale spreads 0.001 to 1.
  with_chrome(ImGui::SliderFloat("##trigger_level", &app.rec_threshold, 0.001f, 1.0f, "",
                                 ImGuiSliderFlags_Logarithmic | ImGuiSliderFlags_AlwaysClamp));
  note_dialog_item("trigger_level");
  ImGui::SameLine();
  ImGui::TextUnformatted(level.c_str());
  end_non_interactive();

  duration_rows(app, ui);
  linked_playback_rows(app, ui);
  ImGui::PopStyleVar();
}

void record_options_window(AppState& app, Shell& shell, const DialogPainter& painter_for) {
  // A zoom of zero or less from the shell falls back to 1.
  const float zoom = shell.zoom() > 0.0f ? shell.zoom() : 1.0f;
  const ThemePalette pal = theme_palette(app.dark);
  const Pt at = record_options_origin(app.record_options_rect);
  ImGui::SetNextWindowPos(ImVec2(at.x * zoom, at.y * zoom));
  // No taller than the window leaves below the button; the rest scrolls.
  const float room = std::max(ImGui::GetMainViewport()->Size.y - (at.y + 8.0f) * zoom, 100.0f * zoom);
  // Minimum and maximum width are equal, so the width is fixed and only the height follows the
  // content.
  ImGui::SetNextWindowSizeConstraints(ImVec2(kRecordOptionsWidth * zoom, 0), ImVec2(kRecordOptionsWidth * zoom, room));
  // Three style vars and two colours are pushed here and popped after End; the pop counts must
  // match.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f * zoom);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 12.0f * zoom);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(13.0f * zoom, 13.0f * zoom));
  ImGui::PushStyleColor(ImGuiCol_Border, to_imgui_colour(record_options_border(app.dark)));
  ImGui::PushStyleColor(ImGuiCol_WindowBg, to_imgui_colour(record_options_fill(app.dark)));
  ImGui::Begin("##korvane_record_options", nullptr,
               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize);
  DialogFrame frame;
  frame.escape = escape_pressed(shell.events());
  // painter_for makes the painter for this window's draw list, valid for this frame.
  SettingsUi ui{painter_for(ImGui::GetWindowDrawList()), pal, zoom, frame};
  record_options_panel(app, ui, true);
  // Keeps frames coming while the append region is sliding.
  if (ui.animating) shell.request_repaint();
  show_what_a_closed_list_chose(frame, shell);
  // The window's rectangle is taken before End, for the outside-press test below.
  const ImVec2 min = ImGui::GetWindowPos();
  const ImVec2 max(min.x + ImGui::GetWindowSize().x, min.y + ImGui::GetWindowSize().y);
  ImGui::End();
  ImGui::PopStyleColor(2);
  ImGui::PopStyleVar(3);

  // A list of the panel open takes Escape and outside presses for itself.
  if (frame.toolkit_popup_open || ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId)) return;
  if (frame.escape) {
    app.record_options_open = false;
    return;
  }
  // Only a left press this frame can close the panel.
  if (!ImGui::IsMouseClicked(ImGuiMouseButton_Left)) return;
  const ImVec2 m = ImGui::GetIO().MousePos;
  const Rect& b = app.record_options_rect;
  const bool in_panel = m.x >= min.x && m.x < max.x && m.y >= min.y && m.y < max.y;
  // The button's rectangle is kept in GUI points and scaled here; the panel's is already in
  // pixels. A press on the button leaves the panel to the button's own handling.
  const bool in_button = m.x >= b.x * zoom && m.x < b.right() * zoom && m.y >= b.y * zoom && m.y < b.bottom() * zoom;
  if (!in_panel && !in_button) app.record_options_open = false;
}

std::function<void(AppState&, Shell&)> imgui_record_options() {
  // Shared so that copies of the closure share one store. Painters live until the next call clears
  // them, past this frame's drawing. Holding unique_ptrs keeps the returned reference valid when
  // the vector grows.
  auto painters = std::make_shared<std::vector<std::unique_ptr<ImGuiPainter>>>();
  return [painters](AppState& app, Shell& shell) {
    const float zoom = shell.zoom();
    painters->clear();
    record_options_window(app, shell, [&](ImDrawList* list) -> Painter& {
      painters->push_back(std::make_unique<ImGuiPainter>(list, zoom));
      return *painters->back();
    });
  };
}

}  // namespace korvane
