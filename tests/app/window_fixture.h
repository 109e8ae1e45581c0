#pragma once
// A GoogleTest fixture around AppFixture, with short ways to write markers.
#include <gtest/gtest.h>

#include <optional>

#include "app_fixture.h"

namespace korvane {

struct WindowTest : ::testing::Test, AppFixture {};

// A kept take of `doc` without history.
inline Take kept_take(DocPtr doc, uint32_t number, bool modified = false) {
  Take t;
  t.doc = std::move(doc);
  t.overview = take_overview(t.doc->channels);
  t.number = number;
  t.modified = modified;
  return t;
}

inline Marker plain_marker(uint64_t pos) {
  Marker m;
  m.pos = pos;
  return m;
}

inline Marker region_marker(uint64_t pos, uint64_t end, std::string name = {}) {
  Marker m;
  m.pos = pos;
  m.end = end;
  m.name = std::move(name);
  return m;
}

inline Marker tempo_marker(uint64_t pos, float bpm, bool ramp = false) {
  Marker m;
  m.pos = pos;
  m.bpm = bpm;
  m.ramp = ramp;
  return m;
}

}  // namespace korvane
