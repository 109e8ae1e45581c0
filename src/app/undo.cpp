#include "app/undo.h"

#include "app/app_state.h"

namespace korvane {

uint64_t audio_bytes(const SampleDoc& doc) {
  uint64_t bytes = 0;
  for (const auto& ch : doc.channels) bytes += uint64_t{ch.size()} * 4;
  return bytes;
}

void push_undo_snapshot(AppState& app, std::string label) {
  auto& stack = app.undo_stack;
  stack.push_back(UndoEntry{std::move(label), app.doc, app.selection});

  // A document shared by several entries counts once for each.
  uint64_t total = 0;
  for (const auto& e : stack) total += e.doc ? audio_bytes(*e.doc) : 0;
  size_t drop = 0;
  while (stack.size() - drop > kUndoMaxEntries || (stack.size() - drop >= 2 && total > kUndoMaxBytes)) {
    total -= stack[drop].doc ? audio_bytes(*stack[drop].doc) : 0;
    ++drop;
  }
  stack.erase(stack.begin(), stack.begin() + static_cast<ptrdiff_t>(drop));
}

}  // namespace korvane
