#include "app/commands/failure_boundary.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>

#include "app/commands/edit_frame.h"
#include "app/commands/open_file.h"
#include "app/commands/save_commands.h"
#include "app/undo.h"
#include "engine/engine_shared.h"

namespace korvane {

namespace {

constexpr size_t kKeptBeforehand = 64;

// An undo or redo entry as it was, its document only looked at: holding it
// would make every write to it (the document brought back by Undo, the one
// a recording grows) copy the audio.
struct EntryShape {
  UndoEntry entry;  // without its document
  std::weak_ptr<SampleDoc> doc;
};

std::vector<EntryShape> shape_of(const std::vector<UndoEntry>& stack) {
  std::vector<EntryShape> shape;
  shape.reserve(stack.size());
  for (const UndoEntry& e : stack)
    shape.push_back({UndoEntry{e.label, nullptr, e.selection, e.window_bpm, e.varispeed, e.work}, e.doc});
  return shape;
}

// The entries whose document is still there: one given up for its memory
// while the action ran (the history an edit without undo hands to the
// spare buffers as room for its copy) stays gone.
std::vector<UndoEntry> entries_of(std::vector<EntryShape>& shape) {
  std::vector<UndoEntry> stack;
  stack.reserve(shape.size());
  for (EntryShape& s : shape)
    if (DocPtr doc = s.doc.lock()) {
      s.entry.doc = std::move(doc);
      stack.push_back(std::move(s.entry));
    }
  return stack;
}

// The marks of the document an action changed in place, as they were when
// the first such step came.
struct MarksBefore {
  const SampleDoc* doc = nullptr;
  uint64_t revision = 0, marks_generation = 0;
  std::vector<LoopSpan> loops;
  std::optional<uint64_t> downbeat;
  std::optional<std::vector<Marker>> markers;  // the whole list
  std::vector<std::pair<uint64_t, Marker>> entries;  // single entries, when the list was not kept whole

  explicit MarksBefore(const SampleDoc& d)
      : doc(&d), revision(d.revision), marks_generation(d.marks_generation), loops(d.loops), downbeat(d.downbeat) {}

  // Allocates nothing: everything kept is moved back.
  void put_back(SampleDoc& d) {
    if (markers) d.markers = std::move(*markers);
    for (auto& [index, marker] : entries)
      if (index < d.markers.size()) d.markers[index] = std::move(marker);
    d.loops = std::move(loops);
    d.downbeat = downbeat;
    d.revision = revision;
    d.marks_generation = marks_generation;
  }
};

struct TakeShape {
  TakeOverview overview;
  std::vector<EntryShape> undo, redo;
  std::weak_ptr<SampleDoc> doc;
  uint32_t number = 0;
  bool modified = false;
};

}  // namespace

// The part of the window an action may change and a failure puts back. It
// owns no document: the documents the action lets go of are handed to it
// (keep_until_done) and stay alive until the action ends.
struct GuardedState {
  std::weak_ptr<SampleDoc> doc;
  std::vector<EntryShape> undo, redo;
  bool modified = false;
  Selection selection;
  std::optional<uint64_t> selected_item;
  double view_start = 0.0, view_len = 0.0;
  std::vector<TakeShape> takes;
  uint32_t current_take = 0, take_counter = 0;
  // The markers shared between takes, kept only once an action is about to
  // replace them (keep_shared_markers_until_done): a frame's steps would
  // otherwise copy every marker each time.
  struct SharedMarkersBefore {
    std::vector<Marker> shared, synced;
    uint32_t rate = 0;
  };
  std::optional<SharedMarkersBefore> markers_before;
  // The window document's marks, kept only once a step is about to change
  // them in place (keep_marks_until_done).
  std::optional<MarksBefore> doc_marks_before;
  std::optional<std::filesystem::path> project_path, sample_path;
  uint64_t work_serial = 0;
  float bpm = 0.0f;
  uint32_t beats_per_bar = 0;
  // The settings an open project applies: display, loop, metronome, time
  // format, large-sample undo, append, auto-scroll and the rest.
  Settings settings;
  float varispeed = 1.0f;

  // Documents let go of while the action runs, with what becomes of each
  // once it has succeeded.
  std::vector<std::pair<DocPtr, AfterAction>> let_go;

  explicit GuardedState(const AppState& app)
      : doc(app.doc),
        undo(shape_of(app.undo_stack)),
        redo(shape_of(app.redo_stack)),
        modified(app.modified),
        selection(app.selection),
        selected_item(app.selected_item),
        view_start(app.view_start),
        view_len(app.view_len),
        current_take(app.current_take),
        take_counter(app.take_counter),
        project_path(app.project_path),
        sample_path(app.sample_path),
        work_serial(app.work_serial),
        bpm(app.bpm),
        beats_per_bar(app.beats_per_bar),
        settings(settings_from_app(app)),
        varispeed(app.varispeed) {
    takes.reserve(app.takes.size());
    size_t documents = 1 + app.undo_stack.size() + app.redo_stack.size();
    for (const Take& t : app.takes) {
      takes.push_back({t.overview, shape_of(t.undo), shape_of(t.redo), t.doc, t.number, t.modified});
      documents += 1 + t.undo.size() + t.redo.size();
    }
    // Room for every document the action may let go of, so that handing one
    // over cannot fail (it would be freed, and could not come back).
    let_go.reserve(documents + 2);
  }

  void restore(AppState& app) {
    // Every document to bring back is taken hold of before anything is put
    // back: the stacks and takes replaced below may hold the last reference
    // to one of them (the document an Undo moved onto the redo stack).
    DocPtr was = doc.lock();
    std::vector<UndoEntry> undo_back = entries_of(undo), redo_back = entries_of(redo);
    std::vector<Take> kept_takes;
    kept_takes.reserve(takes.size());
    for (TakeShape& s : takes) {
      Take t;
      t.doc = s.doc.lock();
      if (!t.doc) continue;
      t.overview = std::move(s.overview);
      t.undo = entries_of(s.undo);
      t.redo = entries_of(s.redo);
      t.number = s.number;
      t.modified = s.modified;
      kept_takes.push_back(std::move(t));
    }
    // The settings before the fields kept on their own below (the exact
    // tempo, the selection), which are put back over them. The play-head
    // stays where playing has taken it.
    const double position = app.shared().position.load();
    apply_project_settings(app, settings);
    app.shared().position = position;
    app.varispeed = varispeed;
    app.undo_stack = std::move(undo_back);
    app.redo_stack = std::move(redo_back);
    app.modified = modified;
    app.selection = selection;
    app.selected_item = selected_item;
    app.view_start = view_start;
    app.view_len = view_len;
    app.takes = std::move(kept_takes);
    app.current_take = current_take;
    app.take_counter = take_counter;
    if (markers_before) {
      app.shared_markers = std::move(markers_before->shared);
      app.synced_markers = std::move(markers_before->synced);
      app.shared_markers_rate = markers_before->rate;
    }
    app.project_path = std::move(project_path);
    app.sample_path = std::move(sample_path);
    app.work_serial = work_serial;
    app.bpm = bpm;
    app.beats_per_bar = beats_per_bar;
    if (doc_marks_before && was && was.get() == doc_marks_before->doc) {
      doc_marks_before->put_back(*was);
      // The step a sync would follow is no longer there.
      app.marks_step = {};
    }
    if (was && app.doc != was) {
      app.doc = std::move(was);
      hand_document_to_engine(app);
    }
  }
};

std::string failure_message(std::string_view action, const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::bad_alloc&) {
    return "Not enough memory to " + std::string(action);
  } catch (const std::length_error&) {
    return "Not enough memory to " + std::string(action);
  } catch (const std::exception& e) {
    return "Could not " + std::string(action) + ": " + e.what();
  } catch (...) {
    return "Could not " + std::string(action);
  }
}

namespace {

bool failed_for_memory(const std::exception_ptr& failure) noexcept {
  try {
    std::rethrow_exception(failure);
  } catch (const std::bad_alloc&) {
    return true;
  } catch (const std::length_error&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

void write_error_line(std::string_view message) noexcept {
  static constexpr char kPrefix[] = "korvane: ";
  static constexpr char kEnd[] = "\n";
  iovec parts[3] = {{const_cast<char*>(kPrefix), sizeof kPrefix - 1},
                    {const_cast<char*>(message.data()), message.size()},
                    {const_cast<char*>(kEnd), 1}};
  [[maybe_unused]] const ssize_t written = writev(STDERR_FILENO, parts, 3);
}

namespace {

// Tells the user what failed. Memory may still be short here: a message that
// cannot be made gives way to a fixed one, and one that cannot be kept at all
// leaves the status empty rather than end the window.
void report_failure(AppState& app, const ActionName& action, const std::exception_ptr& failure, bool in_box) {
  app.memory_failed_in_frame = app.memory_failed_in_frame || failed_for_memory(failure);
  try {
    const bool inner = !app.failed_action.empty();
    if (inner) in_box = app.failed_action_in_box;
    std::string words = inner ? std::move(app.failed_action) : action.text();
    std::string message = failure_message(words, failure);
    // A step that fails on every frame (a view that cannot get its memory)
    // says so once, not once a frame.
    if (in_box || message != app.status_text) write_error_line(message);
    if (in_box)
      show_error(app, std::move(message));
    else
      set_status_owned(app, std::move(message));
  } catch (...) {
    app.status_text.clear();
    write_error_line("Not enough memory");
    try {
      set_status_owned(app, "Not enough memory");
    } catch (...) {
    }
  }
  app.failed_action.clear();
  app.failed_action_in_box = false;
}

// Inside a running action: the innermost failing action names the failure.
void name_inner_failure(AppState& app, const ActionName& action, bool in_box) noexcept {
  if (!app.failed_action.empty()) return;
  try {
    app.failed_action = action.text();
    app.failed_action_in_box = in_box;
  } catch (...) {
    app.failed_action.clear();
  }
}

}  // namespace

void run_guarded_step(AppState& app, const ActionName& action, void (*step)(void*), void* context, bool in_box) {
  if (app.guarded) {
    try {
      step(context);
    } catch (...) {
      name_inner_failure(app, action, in_box);
      throw;
    }
    return;
  }
  std::exception_ptr failure;
  std::optional<GuardedState> before;
  std::weak_ptr<SampleDoc> engine_before;
  app.failed_action.clear();
  try {
    engine_before = engine_document(app.shared());
    before.emplace(app);
    // Room to keep what an action usually lets go of, taken before anything
    // changes: a document handed over when no more memory is to be had
    // would be lost on the way.
    before->let_go.reserve(kKeptBeforehand);
    app.guarded = &*before;
    step(context);
  } catch (...) {
    failure = std::current_exception();
  }
  app.guarded = nullptr;
  if (!failure) {
    // What the action let go of serves the next copy, or is freed (also
    // when the pool finds no memory to list it).
    if (before) try {
        for (auto& [doc, after] : before->let_go)
          if (after == AfterAction::reuse) give_spare_buffers(app, std::move(doc));
        // The history may have grown: the spares give back what no longer fits.
        before->let_go.clear();
        give_spare_buffers(app, nullptr);
      } catch (...) {
      }
    return;
  }
  // Whatever the step left half done is dropped before the message is made,
  // so that the memory it held is back.
  try {
    if (before) before->restore(app);
    before.reset();
    // The engine goes on with what it held before the step, whatever the
    // step had handed it: the window's document, or what it was given
    // apart (nothing while the input is captured into the window's
    // document, the document before a drag until the drag ends).
    DocPtr engine_doc = engine_before.lock();
    if (!engine_doc) engine_doc = app.doc;
    if (engine_document(app.shared()) != engine_doc) publish_document_to_engine(app.shared(), std::move(engine_doc));
  } catch (...) {
    before.reset();
  }
  report_failure(app, action, failure, in_box);
}

void run_caught_step(AppState& app, std::string_view action, void (*step)(void*), void* context) {
  try {
    step(context);
  } catch (...) {
    report_failure(app, action, std::current_exception(), false);
  }
}

void make_room_to_keep(AppState& app, size_t n) {
  if (app.guarded) app.guarded->let_go.reserve(app.guarded->let_go.size() + n);
}

void keep_until_done(AppState& app, DocPtr doc, AfterAction after) {
  if (!doc) return;
  if (app.guarded) {
    app.guarded->let_go.emplace_back(std::move(doc), after);
    return;
  }
  if (after == AfterAction::reuse) give_spare_buffers(app, std::move(doc));
}

void keep_take_until_done(AppState& app, Take& take) {
  make_room_to_keep(app, 1 + take.undo.size() + take.redo.size());
  keep_until_done(app, std::move(take.doc), AfterAction::free);
  for (auto* stack : {&take.undo, &take.redo})
    for (UndoEntry& e : *stack) keep_until_done(app, std::move(e.doc), AfterAction::free);
}

void keep_takes_until_done(AppState& app, std::vector<Take>& takes) {
  for (Take& t : takes) keep_take_until_done(app, t);
  takes.clear();
}

namespace {

// The kept marks of the action's own document, made on the first call; none
// when the document changed is not the one the action started with.
MarksBefore* marks_before_of(AppState& app) {
  GuardedState* g = app.guarded;
  if (!g || !app.doc) return nullptr;
  if (g->doc_marks_before) return g->doc_marks_before->doc == app.doc.get() ? &*g->doc_marks_before : nullptr;
  if (g->doc.lock() != app.doc) return nullptr;
  return &g->doc_marks_before.emplace(*app.doc);
}

}  // namespace

void keep_marks_until_done(AppState& app) {
  MarksBefore* before = marks_before_of(app);
  if (!before || before->markers) return;
  // Entries kept one by one earlier in the action are put back over the
  // list, which then still holds them where they were.
  before->markers.emplace(app.doc->markers);
}

void keep_marks_until_done(AppState& app, std::span<const uint64_t> entries) {
  MarksBefore* before = marks_before_of(app);
  if (!before || before->markers) return;
  const std::vector<Marker>& markers = app.doc->markers;
  for (const uint64_t index : entries) {
    if (index >= markers.size() || std::any_of(before->entries.begin(), before->entries.end(),
                                               [&](const auto& kept) { return kept.first == index; }))
      continue;
    before->entries.emplace_back(index, markers[index]);
  }
}

void keep_shared_markers_until_done(AppState& app) {
  if (!app.guarded || app.guarded->markers_before) return;
  app.guarded->markers_before.emplace(
      GuardedState::SharedMarkersBefore{app.shared_markers, app.synced_markers, app.shared_markers_rate});
}

}  // namespace korvane
