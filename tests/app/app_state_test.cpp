/*
 * Tests AppState's defaults, status stamping and error dialog. The tests check a new window's
 * settings and first document, and that set_status and set_status_owned take their time from an
 * injected ManualClock. The last test checks that a later error replaces the open dialog and that
 * its message splits into head and details.
 */
#include "app/app_state.h"

#include <gtest/gtest.h>

#include <chrono>

namespace korvane {
namespace {

TEST(AppState, NewWindowDefaults) {
  AppState app;
  EXPECT_TRUE(app.undo_large);
  EXPECT_TRUE(app.smooth);
  EXPECT_TRUE(app.auto_scroll);
  EXPECT_TRUE(app.show_loop);
  EXPECT_FALSE(app.show_regions);
  EXPECT_EQ(app.time_fmt, TimeFormat::Bars);
  EXPECT_EQ(app.bpm, 120.0f);
  EXPECT_EQ(app.beats_per_bar, 4u);
  EXPECT_EQ(app.view_len, 220'500.0);
  EXPECT_EQ(app.current_take, 1u);
  EXPECT_EQ(app.varispeed, 1.0f);
  ASSERT_TRUE(app.doc);
  EXPECT_EQ(app.doc->title, "Recording 01");
  // The engine plays the window's document from the start.
  EXPECT_EQ(engine_document(app.shared()), app.doc);
}

TEST(AppState, SetStatusStampsTheClock) {
  auto clock = std::make_shared<ManualClock>();
  AppState app(clock);
  // Advancing before the call shows that the stamp is the clock's current time, not the time the
  // window was made.
  clock->advance(std::chrono::seconds(5));
  set_status(app, "Display exported");
  EXPECT_EQ(app.status_text, "Display exported");
  EXPECT_EQ(app.status_time, clock->now());
  clock->advance(std::chrono::seconds(1));
  set_status_owned(app, std::string("Loop 2 next"));
  EXPECT_EQ(app.status_text, "Loop 2 next");
  EXPECT_EQ(app.status_time, clock->now());
}

TEST(AppState, ErrorDialogReplacesTheOpenDialog) {
  AppState app;
  show_error(app, "first");
  // Shown over the first error; the dialog then holds only this second message.
  show_error(app, "Could not open a.wav: No such file or directory");
  ASSERT_TRUE(app.dialog);
  const auto& err = std::get<Dialog::Error>(app.dialog->kind);
  EXPECT_EQ(err.message, "Could not open a.wav: No such file or directory");
  // The message splits at ": " into head and details; a message without one gives empty details.
  auto [head, details] = split_error_message(err.message);
  EXPECT_EQ(head, "Could not open a.wav");
  EXPECT_EQ(details, "No such file or directory");
  EXPECT_EQ(split_error_message("plain").second, "");
}

}  // namespace
}  // namespace korvane
