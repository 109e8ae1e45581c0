#include "app/undo.h"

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
  // A document shared by several entries counts once for each.
  std::vector<uint64_t> bytes;
  bytes.reserve(stack.size());
  for (const auto& e : stack) bytes.push_back(e.doc ? audio_bytes(*e.doc) : 0);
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
  for (auto& doc : trim_undo_history(app.undo_stack, kUndoMaxEntries, kUndoMaxBytes))
    if (copy_follows)
      give_spare_buffers(app, std::move(doc));
    else
      keep_until_done(app, std::move(doc), AfterAction::free);
}

}  // namespace korvane
