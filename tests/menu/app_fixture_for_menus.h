#pragma once
// A window for the menu tests: a fresh state with helpers for documents
// with audio and regions.
#include "../app/app_fixture.h"
#include "../doc/marker_fixtures.h"

namespace korvane {

struct MenuWindow : AppFixture {
  SampleDoc& doc() { return *app.doc; }
  // Audio with two regions.
  void with_regions() {
    load(2, 1000);
    doc().markers = {test::region(0, 100), test::region(100, 400)};
  }
};

}  // namespace korvane
