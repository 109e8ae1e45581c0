#include "app/undo.h"

#include <algorithm>
#include <unordered_set>

#include "app/app_state.h"
#include "app/commands/edit_frame.h"
#include "app/commands/failure_boundary.h"
#include "doc/fresh_audio.h"

namespace korvane {

uint64_t audio_bytes(const SampleDoc& doc) {
  uint64_t bytes = 0;
  for (const auto& ch : doc.channels) bytes += uint64_t{ch.size()} * 4;
  return bytes;
}

size_t undo_entries_to_drop(std::span<const uint64_t> entry_bytes, size_t max_entries, uint64_t max_bytes) {
  uint64_t total = 0;
  for (uint64_t b : entry_bytes) total += b;
  const size_t n = entry_bytes.size();
  size_t drop = 0;
  while (n - drop > max_entries || (n - drop >= 2 && total > max_bytes)) total -= entry_bytes[drop++];
  return drop;
}

std::vector<uint64_t> undo_entry_bytes(const std::vector<UndoEntry>& stack) {
  // Audio shared between entries (one document in several, or documents
  // that differ only in their marks) counts once, for the newest entry that
  // holds it: dropping the oldest entries frees what they alone hold.
  std::vector<uint64_t> bytes(stack.size(), 0);
  std::unordered_set<const void*> counted;
  for (size_t i = stack.size(); i-- > 0;) {
    if (!stack[i].doc) continue;
    const ChannelBuffers& channels = stack[i].doc->channels;
    for (size_t c = 0; c < channels.size(); ++c)
      if (counted.insert(channels.buffer_id(c)).second) bytes[i] += uint64_t{channels[c].size()} * 4;
  }
  return bytes;
}

std::vector<DocPtr> trim_undo_history(std::vector<UndoEntry>& stack, size_t max_entries, uint64_t max_bytes) {
  const size_t drop = undo_entries_to_drop(undo_entry_bytes(stack), max_entries, max_bytes);
  std::vector<DocPtr> dropped;
  for (size_t i = 0; i < drop; ++i) dropped.push_back(std::move(stack[i].doc));
  stack.erase(stack.begin(), stack.begin() + static_cast<ptrdiff_t>(drop));
  return dropped;
}

uint64_t undo_bytes_within_room(uint64_t history, uint64_t copy, std::optional<uint64_t> left) {
  if (!left) return kUndoMaxBytes;
  const uint64_t room = history + *left;
  const uint64_t wanted = copy + kFreshRoomMargin;
  return std::min(kUndoMaxBytes, room > wanted ? room - wanted : 0);
}

namespace {

// The memory the window's audio holds: the document's and its history's
// buffers, each counted once (by its room: a buffer cut shorter keeps it).
uint64_t held_audio_bytes(const AppState& app) {
  std::unordered_set<const void*> counted;
  uint64_t bytes = 0;
  auto count = [&](const DocPtr& doc) {
    if (!doc) return;
    for (size_t c = 0; c < doc->channels.size(); ++c)
      if (counted.insert(doc->channels.buffer_id(c)).second)
        bytes += uint64_t{doc->channels[c].capacity()} * sizeof(float);
  };
  count(app.doc);
  for (const auto* stack : {&app.undo_stack, &app.redo_stack})
    for (const UndoEntry& e : *stack) count(e.doc);
  return bytes;
}

}  // namespace

uint64_t spare_buffer_budget(uint64_t audio, uint64_t held) {
  const double bound = kSpareBoundTimesAudio * static_cast<double>(audio) + static_cast<double>(kSpareBoundBytes);
  const double left = bound - static_cast<double>(held);
  return left > 0 ? static_cast<uint64_t>(left) : 0;
}

void give_spare_buffers(AppState& app, DocPtr doc) {
  // Nothing to keep and nothing kept: the history need not be counted.
  if (!doc && app.spare_buffers.size() == 0) return;
  // At most one copy of the document's worth, and only what the bound leaves.
  uint64_t budget = 0;
  if (app.doc) {
    uint64_t room = 0;
    for (const auto& ch : app.doc->channels) room += uint64_t{ch.capacity()} * sizeof(float);
    budget = std::min(room, spare_buffer_budget(audio_bytes(*app.doc), held_audio_bytes(app)));
  }
  app.spare_buffers.give(std::move(doc), budget);
}

void make_spare_buffers_ahead(AppState& app) {
  if (!app.doc || app.open_job || app.spare_buffers.size() > 0 || !edits_allowed(app) || !keeps_undo(app)) return;
  // Asked every frame: a short document of many channels is let go before
  // its channels are walked.
  if (uint64_t{app.doc->length()} * app.doc->channels.size() * sizeof(float) < kMakeAheadBytes) return;
  std::vector<uint64_t> sizes;
  uint64_t room = 0;
  for (const auto& ch : app.doc->channels) {
    if (sizes.size() == BufferPool::kMaxBuffers) break;  // a file of many channels: a frame's work stays small
    if (ch.size() < BufferPool::kMinSamples) continue;
    sizes.push_back(ch.size());
    room += uint64_t{ch.size()} * sizeof(float);
  }
  if (room < kMakeAheadBytes || spare_buffer_budget(audio_bytes(*app.doc), held_audio_bytes(app)) < room) return;
  app.spare_buffers.make_ahead(std::move(sizes));
}

void clear_undo_history(AppState& app, std::vector<UndoEntry>& stack, AfterAction after) {
  make_room_to_keep(app, stack.size());
  std::vector<UndoEntry> gone;
  gone.swap(stack);
  for (auto& e : gone) keep_until_done(app, std::move(e.doc), after);
}

void give_up_undo_history(AppState& app, std::vector<UndoEntry>& stack) {
  std::vector<UndoEntry> gone;
  gone.swap(stack);
  for (auto& e : gone) give_spare_buffers(app, std::move(e.doc));
}

void push_undo_snapshot(AppState& app, std::string label, bool copy_follows) {
  app.undo_stack.push_back(UndoEntry{std::move(label), app.doc, app.selection});
  uint64_t max_bytes = kUndoMaxBytes;
  // The copy that follows, less what the pool holds for it.
  const uint64_t audio = copy_follows && app.doc ? audio_bytes(*app.doc) : 0, spare = app.spare_buffers.bytes();
  if (audio > spare && audio - spare >= kFreshRoomAskBytes) {
    uint64_t history = 0;
    for (uint64_t b : undo_entry_bytes(app.undo_stack)) history += b;
    max_bytes = undo_bytes_within_room(history, audio - spare, fresh_room_left());
  }
  // Kept until the action has succeeded, so that a failed edit gives its
  // history back whole; their audio then serves the next edit's copy. A
  // long document's copy is written into it at once instead: mapped in
  // already, where fresh memory would cost many times the copy and hold a
  // third copy of the audio meanwhile. A failure does not bring it back.
  const bool serves_now = copy_follows && audio >= kMakeAheadBytes;
  for (auto& doc : trim_undo_history(app.undo_stack, kUndoMaxEntries, max_bytes)) {
    if (serves_now)
      give_spare_buffers(app, std::move(doc));
    else
      keep_until_done(app, std::move(doc), copy_follows ? AfterAction::reuse : AfterAction::free);
  }
}

}  // namespace korvane
