// Saves a screenshot of the canvas for each file named, in each waveform
// layout, in the light and the dark theme:
//   canvas_screens OUT_DIR FILE...
#include <cstdio>
#include <filesystem>
#include <string>

#include "io/audio_loader.h"
#include "offscreen_canvas.h"

int main(int argc, char** argv) {
  using namespace korvane;
  if (argc < 3) {
    std::fprintf(stderr, "usage: canvas_screens OUT_DIR FILE...\n");
    return 2;
  }
  std::string why;
  auto canvas = testing::OffscreenCanvas::open(1167, 480, why);
  if (!canvas) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 1;
  }
  const std::pair<WaveLayout, const char*> layouts[] = {
      {WaveLayout::Stacked, "stacked"}, {WaveLayout::Mono, "mono"},   {WaveLayout::Superimposed, "superimposed"},
      {WaveLayout::Left, "left"},       {WaveLayout::Right, "right"}, {WaveLayout::Overlay, "overlay"}};
  CanvasLayers layers;
  for (int i = 2; i < argc; ++i) {
    auto loaded = load_audio_file(argv[i]);
    if (!loaded) {
      std::fprintf(stderr, "%s: %s\n", argv[i], loaded.error().c_str());
      return 1;
    }
    AppState app;
    app.doc = std::make_shared<SampleDoc>(std::move(loaded).value());
    app.doc->revision = next_revision();
    const double len = static_cast<double>(app.doc->length());
    app.view_start = 0;
    app.view_len = len;
    app.selection = SampleRange{static_cast<uint64_t>(len * 0.55), static_cast<uint64_t>(len * 0.7)};
    app.shared().position.store(len * 0.3);
    std::string stem = std::filesystem::path(argv[i]).stem().string();
    for (const auto& [layout, name] : layouts) {
      for (bool dark : {false, true}) {
        app.wf_mode = layout;
        app.dark = dark;
        std::string out = std::string(argv[1]) + "/" + stem + "_" + name + (dark ? "_dark" : "_light") + ".png";
        if (!testing::write_png(out, canvas->render(app, layers))) {
          std::fprintf(stderr, "could not write %s\n", out.c_str());
          return 1;
        }
        std::printf("%s\n", out.c_str());
      }
    }
  }
  return 0;
}
