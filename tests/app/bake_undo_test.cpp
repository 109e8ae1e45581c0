// Undo and redo of "Bake in varispeed" through the dispatcher: the command
// rewrites the audio, sets the tempo and puts the varispeed back to 1; undo
// brings back all three as they were, redo all three as the command left
// them.
#include <gtest/gtest.h>

#include "command_fixture.h"

namespace korvane {
namespace {

using K = CommandKind;
using BakeUndo = CommandTest;

TEST_F(BakeUndo, UndoBringsBackTheVarispeedAndRedoTakesItAgain) {
  run(Command::open_file(write_fixture("loop.wav", counting(4000))));
  ASSERT_EQ(app.doc->length(), 4000u);
  app.bpm = 100.0f;
  app.varispeed = 1.25f;
  run(K::BakeInVarispeed);
  const float baked_bpm = app.bpm;
  const size_t baked_length = app.doc->length();
  ASSERT_NE(baked_length, 4000u);
  EXPECT_EQ(app.varispeed, 1.0f);

  run(K::Undo);
  EXPECT_EQ(app.doc->length(), 4000u);
  EXPECT_EQ(app.bpm, 100.0f);
  EXPECT_EQ(app.varispeed, 1.25f);

  run(K::Redo);
  EXPECT_EQ(app.doc->length(), baked_length);
  EXPECT_EQ(app.bpm, baked_bpm);
  EXPECT_EQ(app.varispeed, 1.0f);

  // An edit without its own varispeed leaves the varispeed alone on undo.
  app.varispeed = 0.8f;
  app.selection = SampleRange{0, 100};
  const size_t entries = app.undo_stack.size();
  run(K::Reverse);
  ASSERT_EQ(app.undo_stack.size(), entries + 1);
  run(K::Undo);
  EXPECT_EQ(app.varispeed, 0.8f);
}

}  // namespace
}  // namespace korvane
