#pragma once
// The state of one editor window. Only the window's thread touches it; the
// audio threads see only the EngineShared block inside `engine`.
#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/buffer_pool.h"
#include "app/clock.h"
#include "app/command.h"
#include "app/dialogs/dialog.h"
#include "app/mini_overview.h"
#include "app/dialogs/dialog_frame.h"
#include "app/menu_types.h"
#include "app/peak_cache.h"
#include "app/record/punch_in.h"
#include "app/selection.h"
#include "app/settings_types.h"
#include "app/spectrogram_cache.h"
#include "app/take.h"
#include "app/undo.h"
#include "doc/marks_index.h"
#include "doc/sample_doc.h"
#include "doc/stream_resampler.h"
#include "doc/thread_pool.h"
#include "engine/audio_engine.h"
#include "engine/audio_system.h"
#include "takes/shared_markers.h"
#include "prefs/prefs_apply.h"
#include "project/project_places.h"
#include "engine/wall_clock.h"
#include "link/link_endpoint.h"
#include "platform/file_dialogs.h"
#include "platform/shell.h"
#include "platform/geometry.h"
#include "tempo/tempo_map.h"
#include "update/update_worker.h"

namespace korvane {

// What window creation builds before the state itself, in its order.
struct AppParts {
  std::shared_ptr<const MonotonicClock> clock;
  AudioEngine engine;
  DocPtr doc;
  Moment created;
  std::unique_ptr<ThreadPool> pool;  // null: the state makes its own
};

// Recorded blocks held while a recording waits for its trigger, oldest
// first.
using PreRollQueue = std::deque<RecordedBlock>;

// The Started answer owed to a window that sent Play.
struct StartedReply {
  Moment at;
  uint32_t play_start_count = 0;
  uint32_t pid = 0;
};

// The full window's geometry, kept while the mini view is shown.
struct SavedViewport {
  std::optional<Vec2> position;
  Vec2 size;
  bool maximized = false;
  bool always_on_top = false;
};

// What a pointer drag on the canvas moves; None between drags.
enum class CanvasDrag : uint8_t {
  Select = 0,
  SelectStart = 1,
  SelectEnd = 2,
  MoveMarker = 3,
  MoveRegionBoundary = 4,
  MoveRegion = 5,
  MoveLoopPoint = 6,
  SetDownbeat = 7,
  DragTempo = 8,
  None = 255,
};

// Which theme the GUI style has: light, dark, or none yet.
enum class AppliedTheme : uint8_t { Light = 0, Dark = 1, None = 2 };

class FolderWait;  // app/commands/folder_wait.cpp
class OpenJob;     // app/commands/open_job.cpp

struct AppState {
  // A window with a fresh document ("Recording 01") that the engine already
  // holds, and the creation values of every field below.
  explicit AppState(std::shared_ptr<const MonotonicClock> clock = steady_clock_source());
  // The creation values around the given parts; the document is not handed
  // to the engine here (creation does that once the preferences are in).
  explicit AppState(AppParts parts);
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  std::shared_ptr<const MonotonicClock> clock;

  // Document and edit history.
  DocPtr doc;
  AudioEngine engine;
  std::vector<UndoEntry> undo_stack;  // newest last
  std::vector<UndoEntry> redo_stack;  // newest last
  bool undo_large = true;             // "Enable undo for large samples"
  std::optional<ChannelBuffers> clipboard;
  bool modified = false;
  std::optional<std::filesystem::path> project_path;
  std::optional<std::filesystem::path> sample_path;
  // Side files this window found but did not apply (damaged, newer, made for
  // other audio): they hold someone's marks, so no save replaces one
  // without asking.
  std::vector<std::filesystem::path> left_out_side_files;
  // Which work the window holds: a new number whenever it holds other work
  // (an open, New, the Undo or Redo of an open), so that a save asked for
  // earlier can tell whether what it saves is still the window's.
  uint64_t work_serial = 0;
  // Each project file as this window last read or wrote it: a save in place
  // over one that another window saved since asks first.
  std::map<std::filesystem::path, ProjectStamp> projects_seen;
  std::vector<std::string> recent_files;  // most recent first, at most 10
  BufferPool spare_buffers;               // audio memory for the next copy on write

  // Recorder and punch-in.
  bool triggered = false;  // the recorder is capturing; edits are refused
  bool recording = false;  // an input stream is open for a recording
  std::optional<PunchInSession> punch_in;
  // A Stop (or a close) found no memory to end the recording or punch-in:
  // the capture goes on, keeping everything, and each frame tries again.
  bool capture_stop_wanted = false;
  RecStartMode rec_mode = RecStartMode::Now;
  float rec_threshold = 0.05f;
  RecDurationLimit rec_duration;
  // The duration limit in frames of the running recording or punch-in, fixed
  // when it starts: a change of `rec_duration` applies to the next one.
  std::optional<uint64_t> record_limit;
  bool rec_append = false;
  double preroll_value = 1.0;
  double postroll_value = 1.0;
  RollUnit preroll_unit = RollUnit::Bars;
  RollUnit postroll_unit = RollUnit::Bars;
  bool postroll_same = true;
  bool record_mono = false;
  std::optional<bool> saved_rec_append;     // rec_append before a forced append
  std::optional<uint64_t> append_start;     // where the appended audio begins
  bool append_as_region = false;
  PreRollQueue preroll;  // blocks held while waiting for the trigger
  // Blocks taken from the channel and not yet written, oldest first: a write
  // that ran out of memory leaves them here for the next try.
  std::vector<ReceivedBlock> unwritten_blocks;
  uint64_t preroll_frames = 0;
  uint64_t hang_frames = 0;
  uint64_t record_write_pos = 0;
  std::optional<StreamResampler> record_resampler;  // input at another rate than the document's
  bool start_trimmed = false;
  std::optional<double> next_record_stretch;  // armed by the command line
  std::optional<double> record_stretch;       // of the running recording
  std::optional<double> pending_trim;         // wall-clock seconds from Started
  std::optional<Moment> link_notice_at;
  DocPtr ghost_doc;  // null: none
  bool disinterleave_armed = false;
  std::optional<uint64_t> disinterleaved_revision;
  std::deque<float> meter_history;  // at most 160 points
  uint64_t record_lost_frames = 0;  // input frames lost in this recording and kept as silence
  // The block channel's count of samples it had no room for when losses
  // were last told: more since then means the window fell behind.
  uint64_t record_dropped_seen = 0;
  uint64_t meter_frames = 0;
  float meter_peak = 0.0f;

  // Selection and view.
  Selection selection;
  std::optional<uint64_t> selected_item;
  std::optional<uint64_t> context_item;
  std::optional<uint64_t> pending_loop;
  uint64_t current_loop = 0;
  double view_start = 0.0;
  double view_len = 220'500.0;  // 5 s at 44,100 Hz
  float canvas_width = 0.0f;
  uint8_t scroller_grab = 0;
  // The canvas drag in progress.
  CanvasDrag drag_kind = CanvasDrag::None;
  uint8_t drag_edge = 0;                // 0 the start edge, 1 the end edge
  uint64_t drag_item = 0;               // marker, region or loop index
  std::array<uint64_t, 2> drag_grab{};  // region: grab offset and length; boundary: the entry starting there
  uint64_t drag_anchor = 0;             // resolved press position of a Select drag

  // Status line and dialog.
  std::string status_text;
  Moment status_time;
  std::optional<Dialog> dialog;
  // While an action runs, what a failure in it would put back
  // (app/failure_boundary.h); null between actions.
  struct GuardedState* guarded = nullptr;
  // The innermost action that failed inside the running one: its words
  // are the ones the user is shown (empty: the running action's own).
  std::string failed_action;
  bool failed_action_in_box = false;
  // A step of this frame failed for memory; while recording that pauses
  // drawing (app/draw_room.h), and drawing is paused now.
  bool memory_failed_in_frame = false;
  bool drawing_paused = false;
  bool close_after_save = false;
  // A file to open once the save the user chose before opening it has
  // succeeded (dropped when that save failed or was cancelled).
  // (the files of one drop, opened in turn).
  std::vector<std::string> open_after_save;

  // Takes.
  std::vector<Take> takes;  // sorted by number; not the take on the timeline
  uint32_t current_take = 1;
  uint32_t take_counter = 1;
  std::vector<Marker> shared_markers;
  uint32_t shared_markers_rate = 44'100;
  std::vector<Marker> synced_markers;
  // The document the shared-marker sync last found settled (nothing to take
  // over, nothing to place), and its revision: while they stay, the frame's
  // sync has nothing to do. Weak, so that no old audio is kept for it and
  // its place is never taken by another document while held.
  std::weak_ptr<const SampleDoc> marker_sync_doc;
  uint64_t marker_sync_revision = 0;
  // Where the sync last left the lists aligned, and the last drag step on
  // the marker list: the sync follows such a step for the entries it moved.
  SyncAlignment marker_alignment;
  MarksStep marks_step;
  bool take_row_selected = false;
  uint32_t take_row_number = 0;  // meaningless while take_row_selected is off
  std::vector<uint32_t> play_along;
  std::vector<DocPtr> published_play_along;
  bool show_takes = false;
  std::optional<TimelineOverview> timeline_overview;

  // Engine-facing settings.
  float bpm = 120.0f;
  uint32_t beats_per_bar = 4;
  float varispeed = 1.0f;
  bool metronome = false;
  bool tape_effect = true;
  bool monitoring = false;
  bool keep_monitoring = false;
  bool monitoring_paused = false;
  float input_gain_db = 0.0f;
  bool loop_on = false;

  // Audio devices and latency.
  std::optional<std::string> input_device;  // none: the system default
  std::vector<std::string> input_device_names;
  std::vector<std::string> output_device_names;
  std::map<std::string, float> latency_by_device;
  // What the audio settings show of the hosts; none: ask when next shown.
  std::optional<AudioHostFacts> host_facts;
  float latency_ms = 0.0f;
  std::string latency_key;
  std::optional<Moment> input_retry_at;
  std::optional<Moment> output_retry_at;
  // When a recording's input was lost with its server, until it is back.
  std::optional<Moment> input_lost_at;
  // The audio system answered when last looked at (a stopped server does not).
  bool audio_answering = true;
  std::array<float, 2> meter_level{0.0f, 0.0f};
  bool meter_shows_output = false;

  // Settings of the sample and the view.
  bool smooth = true;  // "Click-free (smooth) editing"
  bool dark = false;
  TimeFormat time_fmt = TimeFormat::Bars;
  DisplayMode display = DisplayMode::Waveform;
  WaveLayout wf_mode = WaveLayout::Stacked;
  uint64_t bands = 1024;
  SpecGradient gradient = SpecGradient::VioletHeat;
  bool natural_scale = false;
  bool natural_weight = false;
  bool enhanced = false;
  bool draft = false;
  Snap snap;
  bool show_regions = false;
  bool show_loop = true;
  bool auto_scroll = true;
  bool scroller_above = false;
  bool bg_gradient = false;
  bool invert_grid = false;

  // Window link.
  std::unique_ptr<LinkEndpoint> link;  // null when the listener did not start
  std::vector<LinkPeer> link_peers;
  Moment peers_refreshed_at;
  bool linked_playback = false;
  uint32_t linked_peer_pid = 0;
  std::optional<uint32_t> last_linked_pid;
  std::optional<double> link_return_pos;
  std::optional<Moment> linked_play_at;
  std::optional<StartedReply> started_reply;
  bool started_awaited = false;  // a Play went to the linked window, no Started back yet
  // Delivers a command to the window on `port`; null: the link's own sender
  // thread. Tests record the sends here.
  std::function<void(uint16_t port, const LinkCommand&)> link_sender;
  std::optional<Vec2> window_pos;  // outer top-left, desktop points
  bool placed = false;
  bool position_checked = false;

  // Window, panels and dialogs.
  CommandQueue commands;  // pushed during the frame, carried out at its end
  // Draws the toolbars, status line and canvas; set by the program (the
  // drawing code lives above this layer), empty in headless tests.
  std::function<void(AppState&, Shell&)> draw_panels;
  // Draws the mini view over the whole window while `compact` is on; set by
  // the program like draw_panels.
  std::function<void(AppState&, Shell&)> draw_mini;
  // Draws the open dialog and carries out what the user chose in it; set by
  // the program like draw_panels.
  std::function<void(AppState&, Shell&, Dialog&, DialogFrame&)> draw_dialog;
  // Rebuilds, lays out, paints and runs the open popup menu; set by the
  // program like draw_panels.
  std::function<void(AppState&, Shell&)> show_open_menu;
  // Draws the Record options panel under its toolbar button while
  // `record_options_open` is set; set by the program like draw_panels.
  std::function<void(AppState&, Shell&)> draw_record_options;
  std::unique_ptr<FileDialogs> file_dialogs = std::make_unique<NoFileDialogs>();
  std::optional<OpenMenu> open_menu;
  UiRect menu_anchor = UiRect::nothing();  // the button that opened the menu, GUI points
  std::string edit_text;
  std::string command_line_text;
  bool command_line_open = false;
  bool command_line_focus = false;
  bool record_options_open = false;
  Rect record_options_rect;
  std::optional<std::string> tempo_edit;
  bool tempo_edit_focus = false;
  float tempo_drag_rest = 0.0f;
  float tempo_scroll_rest = 0.0f;
  bool dialog_undo_taken = false;
  bool compact = false;
  std::optional<SavedViewport> saved_viewport;
  bool always_on_top = false;
  bool close_allowed = false;
  std::string shown_title;
  std::array<float, 2> toolbar_widths{0.0f, 0.0f};
  std::array<float, 2> sent_min_size{0.0f, 0.0f};
  AppliedTheme applied_theme = AppliedTheme::None;
  bool had_markers = false;

  // Caches of the drawing.
  PeakCache peak_cache;
  // The comparison ghost's own peaks, made once: the ghost never changes
  // while it is shown, and is dropped with it.
  PeakCache ghost_peak_cache;
  // The one envelope lane drawn for overlapping lanes past the first few
  // (see draw_waveform_lanes), kept apart so that it never displaces the
  // lanes of the stacked view.
  PeakCache envelope_peak_cache;
  // The status row's size of the audio, which sums every channel: made
  // again only when the audio changes.
  struct SizeText {
    uint64_t audio_generation = 0;
    uint32_t rate = 0;
    std::string text;
  } size_text;
  SpectrogramCache spectrogram_cache;
  MonoMixCache mono_mix_cache;
  // The document's marks by position, for the frame's drawing and tempo
  // map; filled on first use by readers of a const window.
  mutable MarksIndexCache marks_index;
  MiniOverview mini_overview;

  // The window's threads for work split across cores (loading, summaries,
  // spectrogram); never used from an audio thread. Never null.
  std::unique_ptr<ThreadPool> pool;

  // Software update and preferences.
  bool check_updates = true;
  uint64_t last_update_check = 0;  // Unix seconds
  bool update_check_auto = false;
  bool update_popup_pending = false;
  // The first frame's update notes that frame; the next one, with the first
  // frame on screen, does what waited for it (startup_done).
  bool first_frame_seen = false;
  bool startup_done = false;
  bool recent_files_waiting = false;  // the list changed, its file not yet written
  std::string last_prefs_text;  // the preferences text last saved
  std::optional<PrefsInputs> last_prefs_inputs;  // what that text was made from
  // The update check and install of this window. Without a site nothing is
  // fetched; creation gives the build's site and the program file.
  std::shared_ptr<UpdateWorker> update_status = std::make_shared<UpdateWorker>(UpdateSetup{});
  // Wall-clock time in Unix seconds (0 before 1970); tests set their own.
  std::function<double()> wall_clock = wall_clock_unix_seconds;
  std::optional<Moment> prefs_retry_at;  // after a failed write
  std::chrono::seconds prefs_retry_pause{0};  // the pause before it; 0 once a write went through
  // An open or save waiting for another window to let go of the project's
  // folder (app/commands/folder_wait.h), and since when.
  std::shared_ptr<FolderWait> folder_wait;
  Moment folder_wait_since{};
  // A file being read for opening on a thread of its own while the window
  // paints (app/commands/open_job.h); none when nothing is being opened.
  std::shared_ptr<OpenJob> open_job;
  // For tests of the real window: told "{title} | {status} | {play
  // position in frames}" after each frame in which one of them changed.
  std::function<void(const std::string& line)> report_state;
  std::string reported_state;
  // Whether opens read off the window's thread: the program's windows do;
  // a state made bare (tests of what an open does) opens at once.
  bool open_in_background = false;

  // Hand-over to the engine.
  TempoMapPtr published_tempo_map;  // null: nothing published yet

  // Wakes the window's loop from other threads (the link listener).
  std::function<void()> wake;

  EngineShared& shared() { return *engine.shared; }
};

// Replaces the status line and stamps it with the current moment.
void set_status(AppState& app, const std::string& text);
void set_status_owned(AppState& app, std::string text);

// Opens the error dialog with `message`, replacing any open dialog.
void show_error(AppState& app, std::string message);

}  // namespace korvane
