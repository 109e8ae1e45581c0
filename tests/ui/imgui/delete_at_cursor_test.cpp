// Ctrl+Shift+Delete on whole window frames: the entry under the cursor goes
// under its own name, as a new revision of the document.
#include <gtest/gtest.h>

#include <string>

#include "canvas_fixture.h"
#include "platform/keys.h"

namespace korvane {
namespace {

constexpr uint32_t kHidDelete = 76;
constexpr Modifiers kCtrlShift{.shift = true, .ctrl = true};

struct DeleteAtCursor : testing::CanvasTest {};

TEST_F(DeleteAtCursor, NamesWhatItRemovesAndRenewsTheRevision) {
  struct Case {
    std::string name;
    bool by_selection;  // the region found by the selected range, not by the selected item
    std::optional<uint64_t> end;
    std::string label;
  };
  const Case cases[] = {
      {"selected marker", false, std::nullopt, "Delete marker"},
      {"selected region", false, 3000, "Delete region"},
      {"region under the selection", true, 3000, "Delete region"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    load(10'000);
    Marker m;
    m.pos = 1000;
    m.end = c.end;
    doc().markers = {m};
    app.show_regions = app.had_markers = true;
    app.undo_stack.clear();
    if (c.by_selection) {
      app.selected_item.reset();
      app.selection = SampleRange{1000, 3000};
    } else {
      app.selected_item = 0;
    }
    gui.frame();
    const uint64_t before = doc().revision;
    gui.key(keys::kDelete, kHidDelete, kCtrlShift);
    EXPECT_TRUE(doc().markers.empty());
    ASSERT_EQ(app.undo_stack.size(), 1u);
    EXPECT_EQ(app.undo_stack.back().label, c.label);
    EXPECT_NE(doc().revision, before);
  }
}

}  // namespace
}  // namespace korvane
