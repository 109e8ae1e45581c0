#pragma once
// The undo and redo history: whole documents shared by reference, so an
// entry copies no audio (and an entry before a marks edit shares its audio
// buffers with the document after it).
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/selection.h"
#include "doc/sample_doc.h"

namespace korvane {

struct AppState;
struct HeldWork;  // app/take.h

struct UndoEntry {
  std::string label;  // shown by undo and redo
  DocPtr doc;         // the document before the change
  Selection selection;
  // The window's tempo to go back to, for a change that set it from the
  // document (Detect BPM, Properties): the window's tempo is no part of the
  // document, so the entry carries it.
  std::optional<float> window_bpm{};
  // The window's varispeed to go back to, for Bake in varispeed, which
  // leaves it at 1.
  std::optional<float> varispeed{};
  // For an open that replaced the window's work (another file, a project
  // left): that work, which Undo brings back with the document, so that the
  // document is saved again as what it was (a project's take, not a sample).
  std::shared_ptr<const HeldWork> work{};
};

inline constexpr size_t kUndoMaxEntries = 10;
inline constexpr uint64_t kUndoMaxBytes = 1'610'612'736;  // 1.5 GiB of audio over all entries

// Audio bytes of a document: 4 per sample over all channels.
uint64_t audio_bytes(const SampleDoc& doc);

// How many of the oldest entries the limits drop, from each entry's audio
// bytes (oldest first): while more than max_entries remain, or while two or
// more remain and their audio passes max_bytes.
size_t undo_entries_to_drop(std::span<const uint64_t> entry_bytes, size_t max_entries, uint64_t max_bytes);

// Each entry's audio bytes, oldest first, a buffer shared between entries
// counted once (for the newest that holds it).
std::vector<uint64_t> undo_entry_bytes(const std::vector<UndoEntry>& stack);

// Drops the oldest entries while more than max_entries remain, or while two
// or more remain and their audio passes max_bytes (a buffer shared between
// entries counted once); returns their documents.
std::vector<DocPtr> trim_undo_history(std::vector<UndoEntry>& stack, size_t max_entries, uint64_t max_bytes);

// The audio the history may keep before a copy of `copy` bytes is made, for
// a history of `history` bytes, where fresh memory of `left` bytes may still
// be made (fresh_room_left, doc/fresh_audio.h; none: nothing says): the
// byte limit, and no more than leaves room for the copy and a margin once
// older entries have made way for it. Their memory then serves the copy,
// which would otherwise be refused for want of memory.
uint64_t undo_bytes_within_room(uint64_t history, uint64_t copy, std::optional<uint64_t> left);

// The window's audio memory (the document, its history and the spare
// buffers) is kept within this many times the document's audio plus this
// many bytes: spare buffers fill what the document and its history leave.
inline constexpr double kSpareBoundTimesAudio = 2.1;
inline constexpr uint64_t kSpareBoundBytes = 100'000'000;
// The bytes the spare buffers may hold next to `held` bytes of document and
// history, for a document of `audio` bytes of samples.
uint64_t spare_buffer_budget(uint64_t audio, uint64_t held);

// Hands a document the window let go of (null: none) to its buffer pool,
// which then keeps at most the current document's worth of memory, and only
// what fits in spare_buffer_budget; the rest goes back to the system. Now, also inside an action: for the oldest entries given up
// to make room for the action's copy, which a failure then does not bring
// back.
void give_spare_buffers(AppState& app, DocPtr doc);

// Audio of at least this many bytes gets spare buffers made ahead.
inline constexpr uint64_t kMakeAheadBytes = uint64_t{64} << 20;
// Once a frame: while nothing is kept and no edit, open or capture is under
// way, a document of kMakeAheadBytes or more whose history keeps undo gets
// one copy's worth of spare buffers made ahead (BufferPool::make_ahead),
// where spare_buffer_budget leaves room for it, so that its first edit finds
// its memory mapped in.
void make_spare_buffers_ahead(AppState& app);

// What becomes of a document the window lets go of, once the action that
// let go of it has succeeded (failure_boundary.h): its audio serves the next
// copy on write, or it is freed.
enum class AfterAction { reuse, free };

// Empties the stack; its documents are kept until the running action has
// succeeded, then `after` happens to them.
void clear_undo_history(AppState& app, std::vector<UndoEntry>& stack, AfterAction after = AfterAction::reuse);

// Empties the stack now, its audio to the window's pool: the room an edit
// that keeps no undo copies into. A failure does not bring it back.
void give_up_undo_history(AppState& app, std::vector<UndoEntry>& stack);

// Pushes the current document and selection under `label`, then drops the
// oldest entries while more than 10 remain, or while two or more remain and
// their audio passes the byte limit or, with `copy_follows`, what leaves the
// memory the window may use room for a copy of the document
// (undo_bytes_within_room). The newest entry always stays. The
// dropped entries are kept until the action has succeeded (a failure brings
// them back), then their audio goes to the pool as room for the next edit's
// copy with `copy_follows`, or is freed.
void push_undo_snapshot(AppState& app, std::string label, bool copy_follows = true);

}  // namespace korvane
