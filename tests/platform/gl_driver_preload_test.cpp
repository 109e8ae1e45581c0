/*
 * Checks mesa_driver_file. By default, or when the vendor setting names mesa, it gives
 * swrast_dri.so under the dri folder of the given library directory. The first entry of a path
 * list wins, and an empty first entry falls back to the default. Another vendor, or the third
 * setting true, gives no file.
 */
#include "platform/gl_driver_preload.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(GlDriverPreload, MesasDriverFileOrNone) {
  const std::string glx = "/usr/lib/x86_64-linux-gnu";
  struct Case {
    GlDriverSettings settings;
    std::optional<std::string> want;
  } cases[] = {
      {{}, glx + "/dri/swrast_dri.so"},
      {{"mesa", std::nullopt, false}, glx + "/dri/swrast_dri.so"},
      {{std::nullopt, "/opt/mesa/dri:/usr/lib/dri", false}, "/opt/mesa/dri/swrast_dri.so"},
      {{std::nullopt, ":/usr/lib/dri", false}, glx + "/dri/swrast_dri.so"},
      {{"nvidia", std::nullopt, false}, std::nullopt},
      {{std::nullopt, std::nullopt, true}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(mesa_driver_file(c.settings, glx), c.want);
}

}  // namespace
}  // namespace korvane
