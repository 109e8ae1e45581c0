/*
 * Lays out and paints the takes strip's frame and gives the takes list its per-frame data: the
 * rows sorted by number, the longest length for the shared time scale, and the timeline's cached
 * overview. refresh_timeline_overview rebuilds that cache only when the document's audio
 * generation or length differs from what the cache recorded. Requests the list gathers in a frame
 * come back through apply_takes_list_requests, which flips play-along at once but only queues load
 * and delete as commands.
 */
#include "ui/takes_strip.h"

#include <fmt/format.h>

#include <algorithm>

namespace korvane {

TakesStripLayout takes_strip_layout(UiRect s) {
  // The new-take button is a 28-point square, 10 points in from the right edge and 9 below the
  // top; the list fills the rest from 44 points down, inset 10 at the sides and 6 at the bottom.
  return {s, {s.right - 38.0f, s.top + 9.0f, s.right - 10.0f, s.top + 37.0f},
          {s.left + 10.0f, s.top + 44.0f, s.right - 10.0f, s.bottom - 6.0f}};
}

void refresh_timeline_overview(AppState& app) {
  const SampleDoc& doc = *app.doc;
  const uint64_t length = doc.length();
  // The cache is kept only when both the generation and the length match; a change in either
  // rebuilds the overview from all channels.
  if (app.timeline_overview && app.timeline_overview->audio_generation == doc.audio_generation &&
      app.timeline_overview->length == length)
    return;
  app.timeline_overview = TimelineOverview{take_overview(doc.channels), doc.audio_generation, length};
}

std::vector<TakeRow> takes_strip_rows(const AppState& app) {
  std::vector<TakeRow> rows;
  rows.reserve(app.takes.size() + 1);
  for (size_t i = 0; i < app.takes.size(); ++i) rows.push_back({app.takes[i].number, true, i});
  // The timeline row goes in last so that the stable sort keeps it after a kept take of the same
  // number; with kept takes 3 and 1 and current take 2 the rows read 1, 2 (timeline), 3.
  rows.push_back({app.current_take, false, 0});
  std::stable_sort(rows.begin(), rows.end(), [](const TakeRow& a, const TakeRow& b) { return a.number < b.number; });
  return rows;
}

double longest_take_seconds(const AppState& app) {
  auto seconds = [](const DocPtr& d) {
    // A null document counts as 0 seconds, and a rate of 0 is read as 1, so 48000 samples at rate
    // 0 count as 48000 seconds instead of dividing by zero.
    return d ? static_cast<double>(d->length()) / static_cast<double>(std::max<uint32_t>(d->rate, 1)) : 0.0;
  };
  double longest = seconds(app.doc);
  for (const Take& t : app.takes) longest = std::max(longest, seconds(t.doc));
  return longest;
}

std::string takes_heading(size_t rows) { return fmt::format("TAKES  {}", rows); }

void paint_takes_strip_frame(Painter& p, const TakesStripLayout& l, size_t rows, const ThemePalette& pal) {
  const UiRect& s = l.strip;
  p.fill_rect(s, pal.surface);
  p.line({s.left + 0.5f, s.top}, {s.left + 0.5f, s.bottom}, 1.0f, pal.border);
  const std::string heading = takes_heading(rows);
  const Pt m = p.measurer().measure(heading, 11.0f, FontFace::Inter);
  p.text({s.left + 12.0f, s.top + 23.0f - m.y / 2.0f}, heading, 11.0f, FontFace::Inter, pal.text_dim);
}

void apply_takes_list_requests(AppState& app, const TakesListRequests& r) {
  if (r.flip_play_along) {
    // A number already in play_along is removed, otherwise appended, so two flips of the same take
    // restore the list.
    auto it = std::find(app.play_along.begin(), app.play_along.end(), *r.flip_play_along);
    if (it != app.play_along.end())
      app.play_along.erase(it);
    else
      app.play_along.push_back(*r.flip_play_along);
  }
  // Load and delete are only queued with their index, load before delete, and run later with the
  // other commands.
  if (r.load) app.commands.push_back(Command::with_index(CommandKind::LoadTake, *r.load));
  if (r.ask_delete) app.commands.push_back(Command::with_index(CommandKind::AskDeleteTake, *r.ask_delete));
}

}  // namespace korvane
