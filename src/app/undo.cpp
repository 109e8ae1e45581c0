#include "app/undo.h"

#include <unordered_set>

#include "app/app_state.h"
#include "app/commands/failure_boundary.h"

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

std::vector<DocPtr> trim_undo_history(std::vector<UndoEntry>& stack, size_t max_entries, uint64_t max_bytes) {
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
  const size_t drop = undo_entries_to_drop(bytes, max_entries, max_bytes);
  std::vector<DocPtr> dropped;
  for (size_t i = 0; i < drop; ++i) dropped.push_back(std::move(stack[i].doc));
  stack.erase(stack.begin(), stack.begin() + static_cast<ptrdiff_t>(drop));
  return dropped;
}

namespace {

// The memory the document's audio holds. The pool may keep as much: sized by
// the samples alone, a document just cut shorter would free the spare buffer
// the next paste needs to grow back into.
uint64_t held_audio_bytes(const SampleDoc& doc) {
  uint64_t bytes = 0;
  for (const auto& ch : doc.channels) bytes += uint64_t{ch.capacity()} * sizeof(float);
  return bytes;
}

}  // namespace

void give_spare_buffers(AppState& app, DocPtr doc) {
  app.spare_buffers.give(std::move(doc), app.doc ? held_audio_bytes(*app.doc) : 0);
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
  // Kept until the action has succeeded, so that a failed edit gives its
  // history back whole; their audio then serves the next edit's copy.
  for (auto& doc : trim_undo_history(app.undo_stack, kUndoMaxEntries, kUndoMaxBytes))
    keep_until_done(app, std::move(doc), copy_follows ? AfterAction::reuse : AfterAction::free);
}

}  // namespace korvane
