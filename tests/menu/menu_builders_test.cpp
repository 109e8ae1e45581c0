/*
 * Tests that build the window's menus from an app state and check their labels, enabled and
 * checked marks, commands and shape, without drawing anything. Each test makes its own MenuWindow,
 * changes the state it cares about, calls a builder, and looks entries up by a path of labels with
 * find_entry or compares whole label lists from labels_of. check_bar wraps the common case of one
 * fresh window, a setup step and a list of expected rows. The last test enumerates every submenu
 * path with submenu_paths and checks that a build pruned to that open path matches the full tree
 * along it.
 */
#include "menu/menu_builders.h"

#include <gtest/gtest.h>

#include <functional>

#include "app_fixture_for_menus.h"
#include "menu/menu_layout.h"
#include "menu/menu_list.h"
#include "menu_test_support.h"

namespace korvane {
namespace {

using K = CommandKind;
using testing::find_entry;
using testing::labels_of;

// One expected row: the labels from the bar down to the entry. check_bar always compares checked,
// so a row that leaves it at its default also asserts the entry is unchecked.
struct Expect {
  std::initializer_list<std::string> path;
  bool enabled;
  bool checked = false;
};

// Builds the menu bar for a window set up by `setup` and checks each
// entry's enabled and checked states.
void check_bar(const char* name, const std::function<void(MenuWindow&)>& setup, std::initializer_list<Expect> rows) {
  SCOPED_TRACE(name);
  // A fresh window for each call, so cases never see each other's state.
  MenuWindow w;
  setup(w);
  const MenuList bar = build_menu_bar(w.app);
  for (const Expect& row : rows) {
    const MenuEntry* e = find_entry(bar, row.path);
    // ASSERT ends this call at the first missing entry, and the rest of its rows go unchecked.
    // Failures name the last label of the path.
    ASSERT_NE(e, nullptr) << *(row.path.end() - 1);
    EXPECT_EQ(e->enabled, row.enabled) << *(row.path.end() - 1);
    EXPECT_EQ(e->checked, row.checked) << *(row.path.end() - 1);
  }
}

TEST(MenuBuilders, MenuBarHoldsElevenEntries) {
  MenuWindow w;
  // Separators come out of labels_of as "-".
  EXPECT_EQ(labels_of(build_menu_bar(w.app)), (std::vector<std::string>{"File", "Format", "-", "Edit", "Tools",
                                                                         "Regions", "-", "View", "Snap", "Select",
                                                                         "Zoom"}));
}

TEST(MenuBuilders, FileMenu) {
  check_bar("no audio", [](MenuWindow&) {},
            {{{"File", "Package project"}, false},
             {{"File", "Package project as..."}, false},
             {{"File", "Export display as..."}, false},
             {{"File", "Save sample as..."}, true},
             {{"File", "Export takes..."}, false},
             {{"File", "Export regions"}, false},
             {{"File", "(none)"}, false}});
  // Only the entries that audio and a region change are listed here.
  check_bar("audio and a region", [](MenuWindow& w) { w.with_regions(); },
            {{{"File", "Package project"}, true},
             {{"File", "Export display as..."}, true},
             {{"File", "Export regions"}, true},
             {{"File", "Export regions", "For sampler use..."}, true}});

  MenuWindow w;
  // A root path, a path ending in "..", and a path with a byte that is not valid UTF-8.
  w.app.recent_files = {"/music/a.wav", "/", "/music/..", "/music/b\xFF.wav"};
  const MenuList file = build_file_menu(w.app, true);
  const std::vector<std::string> labels = labels_of(file);
  // The last five labels are the heading and the four recent files. The two paths with no file
  // name get empty labels, and the bad byte is replaced in the label.
  const std::vector<std::string> tail(labels.end() - 5, labels.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"Recent projects", "a.wav", "", "", "b\xEF\xBF\xBD.wav"}));
  // The label is empty, but the command still opens the raw path, as it does for the bad byte
  // below.
  EXPECT_EQ(file[file.size() - 3].command, Command::open_file("/"));
  EXPECT_EQ(file.back().command, Command::open_file("/music/b\xFF.wav"));
  // With false the recent files part is left off, so the list ends at the display export, 14
  // entries in all.
  const MenuList plain = build_file_menu(w.app, false);
  EXPECT_EQ(labels_of(plain).back(), "Export display as...");
  EXPECT_EQ(plain.size(), 14u);
}

TEST(MenuBuilders, FormatMarksFollowTheDocument) {
  struct Case {
    size_t channels;
    SampleDepth depth;
    bool mono, stereo, int16;
  };
  // Three channels check neither Mono nor Stereo. The depth alone picks which of the two depth
  // rows is checked.
  for (const Case& c : {Case{1, SampleDepth::Int16, true, false, true}, Case{2, SampleDepth::Float32, false, true, false},
                        Case{3, SampleDepth::Float32, false, false, false}}) {
    MenuWindow w;
    w.load(c.channels, 10);
    w.doc().depth = c.depth;
    const MenuList f = build_format_menu(w.doc());
    EXPECT_EQ(find_entry(f, {"Mono"})->checked, c.mono);
    EXPECT_EQ(find_entry(f, {"Stereo"})->checked, c.stereo);
    EXPECT_EQ(find_entry(f, {"16Bit int"})->checked, c.int16);
    EXPECT_EQ(find_entry(f, {"32Bit float"})->checked, !c.int16);
    // Mono is a choice among exclusive rows, not a box that toggles.
    EXPECT_EQ(find_entry(f, {"Mono"})->check, CheckKind::Choice);
  }
}

TEST(MenuBuilders, EditAndSelectMenus) {
  const auto cursor = [](MenuWindow& w) {
    w.load(2, 1000);
    // An empty range (10 to 10) is a cursor, so every edit that needs a selection is disabled.
    w.app.selection = SampleRange{10, 10};
  };
  check_bar("a cursor", cursor,
            {{{"Edit", "Cut"}, false},
             {{"Edit", "Copy"}, false},
             {{"Edit", "Clear"}, false},
             {{"Edit", "Delete"}, false},
             {{"Edit", "Trim"}, false},
             {{"Edit", "Insert silence"}, false},
             {{"Edit", "Paste insert"}, false},
             {{"Edit", "Undo"}, false},
             {{"Edit", "Undo history"}, false},
             {{"Edit", "Undo history", "(empty)"}, false},
             {{"Edit", "Delete part after loop"}, false},
             {{"Edit", "Enable undo for large samples"}, true, true},
             {{"Edit", "Click-free (smooth) editing"}, true, true},
             {{"Select", "Deselect"}, false},
             {{"Select", "Select before current selection"}, false},
             {{"Select", "Select after current selection"}, false},
             {{"Select", "Select zoomed part"}, true},
             {{"Select", "Select next region"}, false}});
  check_bar("a range, a clipboard, a loop", [](MenuWindow& w) {
        w.load(2, 1000);
        w.app.selection = SampleRange{10, 20};
        w.app.clipboard = ChannelBuffers{{0.5f}};
        w.doc().loops = {{0, 100}};
        // Turning smooth off clears its mark while the entry stays enabled.
        w.app.smooth = false;
      },
      {{{"Edit", "Cut"}, true},
       {{"Edit", "Insert silence"}, true},
       {{"Edit", "Paste mix"}, true},
       {{"Edit", "Delete part after loop"}, true},
       {{"Edit", "Click-free (smooth) editing"}, true, false},
       {{"Select", "Deselect"}, true}});

  MenuWindow w;
  // The entries are pushed oldest first, so "Cut" ends at stack index 2.
  for (const char* label : {"Normalize", "Fade in", "Cut"}) w.app.undo_stack.push_back(UndoEntry{label, w.app.doc, {}});
  const MenuList history = find_entry(build_edit_menu(w.app), {"Undo history"})->children;
  // History lists newest first, and each command undoes to that entry's stack index: the first
  // row, "Cut", is UndoTo 2, and the last, "Normalize", is UndoTo 0.
  EXPECT_EQ(labels_of(history), (std::vector<std::string>{"Cut", "Fade in", "Normalize"}));
  EXPECT_EQ(history[0].command, Command::with_index(K::UndoTo, 2));
  EXPECT_EQ(history[2].command, Command::with_index(K::UndoTo, 0));
}

TEST(MenuBuilders, ToolsRegionsViewAndSnap) {
  // Without audio, Reverse and Auto slice stay enabled but Trigger notes does not. The view rows
  // show the fresh window's defaults.
  check_bar("no audio, no markers", [](MenuWindow&) {},
            {{{"Tools", "Detect BPM"}, false},
             {{"Tools", "Bake in varispeed"}, false},
             {{"Tools", "New take"}, false},
             {{"Tools", "Normalize all regions"}, false},
             {{"Tools", "Reverse"}, true},
             {{"Regions", "Convert markers to regions"}, false},
             {{"Regions", "Snap regions to grid"}, false},
             {{"Regions", "Auto slice"}, true},
             {{"Regions", "Trigger notes"}, false},
             {{"Regions", "Freeze all"}, true, false},
             {{"Snap", "Snap off"}, true, true},
             {{"Snap", "Snap to grid"}, true, false},
             {{"View", "Spectrum"}, true, false},
             {{"View", "Loop"}, true, true},
             {{"View", "Beats and bars"}, true, true},
             {{"View", "Display settings", "Stacked"}, true, true},
             {{"View", "Display settings", "1024 bands"}, true, true},
             {{"View", "Display settings", "Violet heat"}, true, true},
             {{"View", "Switch to dark theme"}, true}});
  check_bar("audio at varispeed 1.0001, regions only, two snaps", [](MenuWindow& w) {
        w.with_regions();
        // A varispeed just off 1 is enough to enable baking it in. Below, 1.0 leaves it disabled
        // even with audio.
        w.app.varispeed = 1.0001f;
        // Two snap modes can be checked at once, and then Snap off is unchecked.
        w.app.snap.grid = w.app.snap.zero = true;
        w.app.display = DisplayMode::Dual;
        w.app.dark = true;
        w.app.gradient = SpecGradient::Matrix;
        w.app.wf_mode = WaveLayout::Overlay;
        w.doc().frozen = true;
      },
      {{{"Tools", "Bake in varispeed"}, true},
       {{"Tools", "Detect BPM"}, true},
       {{"Tools", "Perfect all regions"}, true},
       {{"Regions", "Convert markers to regions"}, false},
       {{"Regions", "Split region"}, true},
       {{"Regions", "Trigger notes"}, true},
       {{"Regions", "Trigger notes", "Clear trigger notes"}, true},
       {{"Regions", "Freeze all"}, true, true},
       {{"Snap", "Snap off"}, true, false},
       {{"Snap", "Snap to grid"}, true, true},
       {{"Snap", "Snap to zero-crossing"}, true, true},
       {{"Snap", "Snap to samples"}, true, false},
       {{"View", "Dual view"}, true, true},
       {{"View", "Spectrum"}, true, false},
       {{"View", "Display settings", "Overlay"}, true, true},
       {{"View", "Display settings", "The Matrix"}, true, true},
       {{"View", "Switch to light theme"}, true}});
  check_bar("one plain marker", [](MenuWindow& w) {
        w.with_regions();
        // With a marker among the regions, the conversion becomes enabled.
        w.doc().markers.push_back(test::region(50, 50));  // an end not past its start: a marker
      },
      {{{"Regions", "Convert markers to regions"}, true}});

  MenuWindow w;
  w.load(2, 100);
  // The third argument changes only the layout. With 0, Channels sits at index 16 of the first
  // column. With 1, it heads the second column, where Takes sits with 0.
  const MenuList tools0 = build_tools_menu(w.doc(), 1.0f, 0), tools1 = build_tools_menu(w.doc(), 1.0f, 1);
  ASSERT_EQ(tools0.size(), 1u);
  // The whole tools menu is a single entry that holds columns.
  ASSERT_EQ(tools0[0].kind, MenuEntry::Kind::Columns);
  EXPECT_EQ(tools0[0].columns[0][16].label, "Channels");  // under Time
  EXPECT_EQ(tools0[0].columns[1][0].label, "Takes");
  EXPECT_EQ(tools1[0].columns[1][0].label, "Channels");  // heads the second column
  EXPECT_FALSE(find_entry(tools0, {"Bake in varispeed"})->enabled);
}

// Every menu the window can open, with a region as the context item.
std::vector<std::string> bold_labels(const MenuList& list) {
  // Collects bold labels depth first, from each entry, then its children, then each of its
  // columns, so bold rows anywhere in the tree are found.
  std::vector<std::string> out;
  for (const MenuEntry& e : list) {
    if (e.bold) out.push_back(e.label);
    for (const auto& v : bold_labels(e.children)) out.push_back(v);
    for (const MenuList& column : e.columns)
      for (const auto& v : bold_labels(column)) out.push_back(v);
  }
  return out;
}

TEST(MenuBuilders, OnlyMediumAutoSlicingIsBold) {
  MenuWindow w;
  w.with_regions();
  // Index 0 is the first region, so the context menu gains its item part as well.
  w.app.context_item = 0;
  EXPECT_EQ(bold_labels(build_menu_bar(w.app)), std::vector<std::string>{"Medium auto-slicing"});
  EXPECT_EQ(bold_labels(build_canvas_context_menu(w.app)), std::vector<std::string>{"Medium auto-slicing"});
  // The bold row is the middle of the auto-slicing choices, option 1.
  EXPECT_EQ(find_entry(build_regions_menu(w.app), {"Auto slice", "Medium auto-slicing"})->command,
            Command::with_option(K::AutoSlice, 1));
}

// A named marker with a purpose of its own.
Marker hit() {
  // A plain marker at 200 named "Hit", with a purpose other than the default, so the Purpose
  // submenu has a checked row that is not Basic.
  Marker m = test::plain(200, "Hit");
  m.purpose = MarkerPurpose::CdIndex;
  return m;
}

TEST(MenuBuilders, ContextMenu) {
  // The context menu always ends with the bar's entries up to Snap, without Select and Zoom.
  const std::vector<std::string> nine = {"File", "Format", "-", "Edit", "Tools", "Regions", "-", "View", "Snap"};
  struct Case {
    const char* name;
    std::optional<uint64_t> item;
    std::vector<std::string> head;  // the labels before the nine
  };
  const Case cases[] = {
      {"no item", std::nullopt, {}},
      {"a stale index", 3, {}},
      {"a nameless region", 0,
       {"Region", "Edit region", "Quick rename", "Set info / purpose / trigger note...", "Purpose", "Clone as region",
        "Turn into marker", "Delete region", "-"}},
      {"a named marker", 1,
       {"Hit", "Edit marker", "Quick rename", "Set info / purpose / trigger note...", "Purpose", "Clone as region",
        "Delete marker", "-"}},
      {"an end not past its start", 2,
       {"Marker", "Edit marker", "Quick rename", "Set info / purpose / trigger note...", "Purpose", "Clone as region",
        "Delete marker", "-"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MenuWindow w;
    w.load(1, 1000);
    // Index 0 is a region, 1 a named marker, and 2 a region whose end equals its start, which is
    // shown as a marker without "Turn into marker".
    w.doc().markers = {test::region(0, 100), hit(), test::region(300, 300)};
    w.app.context_item = c.item;
    std::vector<std::string> want = c.head;
    want.insert(want.end(), nine.begin(), nine.end());
    const MenuList menu = build_canvas_context_menu(w.app);
    EXPECT_EQ(labels_of(menu), want);
    EXPECT_EQ(find_entry(menu, {"File", "Export display as..."}) != nullptr, true);
    // The context copy of File keeps the display export but drops the recent files part.
    EXPECT_EQ(find_entry(menu, {"File", "(none)"}), nullptr);  // no recent files part
    EXPECT_EQ(find_entry(menu, {"Select"}), nullptr);
    EXPECT_EQ(find_entry(menu, {"Tools", "Swap channels"}) != nullptr, true);
  }
  MenuWindow w;
  w.load(1, 1000);
  w.doc().markers = {test::plain(0), hit()};
  w.app.context_item = 1;
  const MenuList menu = build_canvas_context_menu(w.app);
  // Item commands carry the context item's index, 1 here.
  EXPECT_EQ(find_entry(menu, {"Quick rename", "Chorus"})->command, Command::quick_rename("Chorus", 1));
  EXPECT_EQ(find_entry(menu, {"Purpose", "CD index"})->command, Command::set_purpose(1, 4));
  EXPECT_TRUE(find_entry(menu, {"Purpose", "CD index"})->checked);
  EXPECT_FALSE(find_entry(menu, {"Purpose", "Basic"})->checked);
  EXPECT_EQ(find_entry(menu, {"Delete marker"})->command, Command::with_index(K::DeleteMarker, 1));
  const MenuList tools = find_entry(menu, {"Tools"})->children;
  // The context menu's Tools use the layout in which Channels heads the second column.
  EXPECT_EQ(tools[0].columns[1][0].label, "Channels");
}

TEST(MenuBuilders, CloneIsIndependent) {
  MenuWindow w;
  MenuEntry bar = MenuEntry::submenu("Bar", build_menu_bar(w.app));
  // The clone must be deep: the edits below reach a submenu's child and a cell inside a column,
  // and the original keeps "New" and OpenAmp.
  MenuEntry copy = clone_menu_entry(bar);
  copy.children[0].children[0].label = "changed";
  copy.children[4].children[0].columns[0][1].command = K::Cut;
  EXPECT_EQ(bar.children[0].children[0].label, "New");
  EXPECT_EQ(bar.children[4].children[0].columns[0][1].command, Command(K::OpenAmp));
  // The empty middle group adds nothing, so the heading, the separator and the item come out as A,
  // -, B.
  EXPECT_EQ(labels_of(flatten_menu_groups(MenuList{MenuEntry::heading("A")}, MenuList{},
                                          MenuList{MenuEntry::separator(), MenuEntry::item("B", "", K::New)})),
            (std::vector<std::string>{"A", "-", "B"}));
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// An entry without its children.
MenuEntry shallow(const MenuEntry& e) {
  // Entries are compared apart from their children, since a pruned build leaves the children off
  // the path empty.
  MenuEntry s = e;
  s.children.clear();
  return s;
}

// Every path from `list` to a submenu of it, at any depth.
void submenu_paths(const MenuList& list, std::vector<size_t>& prefix, std::vector<std::vector<size_t>>& out) {
  // Depth first: `prefix` holds the path to `list` and is pushed and popped around each descent,
  // so it is unchanged on return. In the bar, Regions at 5 holding Auto slice at 18 yields {5} and
  // then {5, 18}.
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].kind != MenuEntry::Kind::Submenu) continue;
    prefix.push_back(i);
    out.push_back(prefix);
    submenu_paths(list[i].children, prefix, out);
    prefix.pop_back();
  }
}

// A build for an open path fills the levels along it as the whole tree
// has them, and leaves the submenus off the path empty.
TEST(MenuBuilders, BuildsForAnOpenPathMatchTheWholeTree) {
  MenuWindow w;
  w.with_regions();
  // A context item, an undo entry and a recent file make those optional parts non-empty, so they
  // are compared too.
  w.app.context_item = 1;
  w.app.undo_stack.push_back(UndoEntry{"Cut", w.app.doc, {}});
  w.app.recent_files = {"/music/a.wav"};
  for (MenuKind kind : {MenuKind::MenuBar, MenuKind::Edit, MenuKind::Context, MenuKind::Tools, MenuKind::Snap}) {
    const MenuList full = build_menu_of_kind(w.app, kind);
    std::vector<size_t> prefix;
    // The empty path stands for only the top level being open.
    std::vector<std::vector<size_t>> paths = {{}};
    submenu_paths(full, prefix, paths);
    for (const auto& path : paths) {
      SCOPED_TRACE(::testing::Message() << "kind " << static_cast<int>(kind) << " path size " << path.size());
      const MenuList pruned = build_menu_of_kind(w.app, kind, OpenPath(path));
      // Levels run up to path.size() inclusive, so the innermost open list is compared as well.
      for (size_t level = 0; level <= path.size(); ++level) {
        const MenuList* a = menu_level_list(full, path, level);
        const MenuList* b = menu_level_list(pruned, path, level);
        ASSERT_TRUE(a && b);
        ASSERT_EQ(a->size(), b->size());
        for (size_t i = 0; i < a->size(); ++i) {
          EXPECT_EQ(shallow((*a)[i]), shallow((*b)[i]));
          // Only the entry chosen at this level keeps its children, which form the next level.
          // Every other submenu must come out empty in the pruned build.
          const bool on_path = level < path.size() && path[level] == i;
          if (!on_path) {
            EXPECT_TRUE((*b)[i].children.empty());
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace korvane
