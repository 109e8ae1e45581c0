#include "app/undo.h"

#include "app/app_state.h"

namespace korvane {

uint64_t audio_bytes(const SampleDoc& doc) {
  uint64_t bytes = 0;
  for (const auto& ch : doc.channels) bytes += uint64_t{ch.size()} * 4;
  return bytes;
}

void trim_undo_history(std::vector<UndoEntry>& stack, size_t max_entries, uint64_t max_bytes) {
  // A document shared by several entries counts once for each.
  uint64_t total = 0;
  for (const auto& e : stack) total += e.doc ? audio_bytes(*e.doc) : 0;
  size_t drop = 0;
  while (stack.size() - drop > max_entries || (stack.size() - drop >= 2 && total > max_bytes)) {
    total -= stack[drop].doc ? audio_bytes(*stack[drop].doc) : 0;
    ++drop;
  }
  stack.erase(stack.begin(), stack.begin() + static_cast<ptrdiff_t>(drop));
}

void push_undo_snapshot(AppState& app, std::string label) {
  app.undo_stack.push_back(UndoEntry{std::move(label), app.doc, app.selection});
  trim_undo_history(app.undo_stack, kUndoMaxEntries, kUndoMaxBytes);
}

}  // namespace korvane
