#include "app/undo.h"

#include "app/app_state.h"

namespace korvane {

uint64_t audio_bytes(const SampleDoc& doc) {
  uint64_t bytes = 0;
  for (const auto& ch : doc.channels) bytes += uint64_t{ch.size()} * 4;
  return bytes;
}

std::vector<DocPtr> trim_undo_history(std::vector<UndoEntry>& stack, size_t max_entries, uint64_t max_bytes) {
  // A document shared by several entries counts once for each.
  uint64_t total = 0;
  for (const auto& e : stack) total += e.doc ? audio_bytes(*e.doc) : 0;
  size_t drop = 0;
  while (stack.size() - drop > max_entries || (stack.size() - drop >= 2 && total > max_bytes)) {
    total -= stack[drop].doc ? audio_bytes(*stack[drop].doc) : 0;
    ++drop;
  }
  std::vector<DocPtr> dropped;
  for (size_t i = 0; i < drop; ++i) dropped.push_back(std::move(stack[i].doc));
  stack.erase(stack.begin(), stack.begin() + static_cast<ptrdiff_t>(drop));
  return dropped;
}

void clear_undo_history(AppState& app, std::vector<UndoEntry>& stack) {
  std::vector<UndoEntry> gone;
  gone.swap(stack);
  for (auto& e : gone) app.spare_buffers.give(std::move(e.doc));
}

void push_undo_snapshot(AppState& app, std::string label) {
  app.undo_stack.push_back(UndoEntry{std::move(label), app.doc, app.selection});
  for (auto& doc : trim_undo_history(app.undo_stack, kUndoMaxEntries, kUndoMaxBytes))
    app.spare_buffers.give(std::move(doc));
}

}  // namespace korvane
