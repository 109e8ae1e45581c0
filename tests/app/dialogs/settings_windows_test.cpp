/*
 * Checks the small helpers behind the preferences, record options and about windows: layout
 * heights, label texts, amounts clamped or rounded per unit, and choice handlers that write into
 * AppState.
 */
#include "app/dialogs/settings_windows.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

// The height follows the span between the two arguments: a span of 600 gives 500 and a span of 250
// gives 200, and the edges are rounded so a span of 599.99 still gives 500.
TEST(PreferencesWindow, ScrollHeightFollowsTheUsableArea) {
  EXPECT_FLOAT_EQ(preferences_scroll_height(0, 600), 500.0f);
  EXPECT_FLOAT_EQ(preferences_scroll_height(0, 250), 200.0f);
  EXPECT_FLOAT_EQ(preferences_scroll_height(10.01f, 610.0f), 500.0f);  // edges on 1/32 point
}

// The choices skip 8. Choosing a value stores it and marks the window modified.
TEST(PreferencesWindow, BeatsPerBarOffersNoEight) {
  std::vector<std::string> shown;
  for (uint32_t b : kBeatsPerBarChoices) shown.push_back(beats_per_bar_label(b));
  EXPECT_EQ(shown, (std::vector<std::string>{"3/4", "4/4", "5/4", "6/4", "7/4", "9/4", "10/4", "11/4"}));
  AppState app;
  choose_beats_per_bar(app, 7);
  EXPECT_EQ(app.beats_per_bar, 7u);
  EXPECT_TRUE(app.modified);
}

// Each unit clamps and rounds in its own way: 44,100 in Bars is limited to 16, 2.4 Beats becomes
// 2, Seconds keep two decimals and stop at 60, and Samples are whole and never below 0.
TEST(PreferencesWindow, RollAmountsFollowTheUnit) {
  EXPECT_DOUBLE_EQ(roll_amount(44100, RollUnit::Bars), 16.0);  // Samples turned to Bars
  EXPECT_DOUBLE_EQ(roll_amount(2.4, RollUnit::Beats), 2.0);
  EXPECT_DOUBLE_EQ(roll_amount(1.23456, RollUnit::Seconds), 1.23);
  EXPECT_DOUBLE_EQ(roll_amount(75, RollUnit::Seconds), 60.0);
  EXPECT_DOUBLE_EQ(roll_amount(-3, RollUnit::Samples), 0.0);
  EXPECT_DOUBLE_EQ(roll_amount(44100.4, RollUnit::Samples), 44100.0);
  EXPECT_EQ(roll_drag(RollUnit::Samples).speed, 10.0);
  EXPECT_EQ(roll_unit_label(RollUnit::Seconds), "Seconds");
}

// Switching kind resets the amount to that kind's starting value (100 MB, 5 minutes, 0 for no
// limit), while picking the current kind keeps the amount.
TEST(RecordOptions, DurationKindSetsItsAmount) {
  RecDurationLimit d{RecDurationLimit::Kind::Minutes, 42.0f};
  choose_duration_kind(d, RecDurationLimit::Kind::Minutes);
  EXPECT_EQ(d.value, 42.0f);  // the same kind keeps the amount
  choose_duration_kind(d, RecDurationLimit::Kind::Megabytes);
  EXPECT_EQ(d, (RecDurationLimit{RecDurationLimit::Kind::Megabytes, 100.0f}));
  choose_duration_kind(d, RecDurationLimit::Kind::Minutes);
  EXPECT_EQ(d.value, 5.0f);
  choose_duration_kind(d, RecDurationLimit::Kind::Indefinite);
  EXPECT_EQ(d.value, 0.0f);
  EXPECT_STREQ(duration_range(RecDurationLimit::Kind::Megabytes).suffix, " MB");
}

// A peer with no name shows as untitled. The shown link is empty until a peer is chosen, and empty
// again once that peer leaves the list.
TEST(RecordOptions, LinkedWindowLabelsAndChoice) {
  AppState app;
  app.link_peers.resize(2);
  app.link_peers[0].pid = 40;
  app.link_peers[1].name = "Drums";
  app.link_peers[1].pid = 41;
  EXPECT_EQ(linked_window_label(app.link_peers[0]), "untitled (window 40)");
  EXPECT_EQ(linked_window_shown(app), "");
  choose_linked_window(app, 41);
  EXPECT_TRUE(app.linked_playback);
  EXPECT_EQ(app.linked_peer_pid, 41u);
  EXPECT_EQ(app.last_linked_pid, 41u);
  EXPECT_EQ(linked_window_shown(app), "Drums (window 41)");
  app.link_peers.pop_back();  // the linked window closed
  EXPECT_EQ(linked_window_shown(app), "");
}

TEST(AboutWindow, Lines) {
  EXPECT_EQ(kAboutLine, "Korvane \u2014 a light audio editor and recorder.");
  EXPECT_EQ(about_version_line(), "Version 1.10.0");
  AudioEngine e;
  e.output_device_name = "Speakers";
  EXPECT_EQ(about_output_line(e), "Output device: Speakers");
}

}  // namespace
}  // namespace korvane
