// Saves a screenshot of the canvas for each file named, in each waveform
// layout, in the light and the dark theme, and its spectrogram in each
// gradient, with the natural scale and in the Dual view:
//   canvas_screens OUT_DIR FILE...
#include <cstdio>
#include <filesystem>
#include <string>

#include "io/audio_loader.h"
#include "offscreen_canvas.h"
#include "project/stored_records.h"
#include "window/window_layers.h"

// Renders, for each audio file named after the output directory, a fixed 1167 by 480 canvas and
// writes each frame as a PNG named from the file's stem and the settings, stopping with exit code
// 1 at the first load, start-up or write failure. Each file gets a fresh AppState viewing its
// whole length, with a selection from 55 to 70 per cent and the playhead at 30 per cent. Waveform
// shots come first, then spectrograms in the dark theme, then the natural-scale pair. One
// offscreen canvas and one set of layers are reused for every file and every shot.
int main(int argc, char** argv) {
  using namespace korvane;
  // Needs an output directory and at least one audio file, or exits with 2.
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
  WindowCanvasLayers layers;
  // Starts at 2 because argv[1] is the output directory.
  for (int i = 2; i < argc; ++i) {
    auto loaded = load_audio_file(argv[i]);
    if (!loaded) {
      std::fprintf(stderr, "%s: %s\n", argv[i], loaded.error().c_str());
      return 1;
    }
    AppState app;
    app.doc = std::make_shared<SampleDoc>(std::move(loaded).value());
    stamp_audio_change(*app.doc);
    const double len = static_cast<double>(app.doc->length());
    app.view_start = 0;
    app.view_len = len;
    // For a 10000-sample file the selection is samples 5500 to 7000 and the playhead is at 3000.
    app.selection = SampleRange{static_cast<uint64_t>(len * 0.55), static_cast<uint64_t>(len * 0.7)};
    app.shared().position.store(len * 0.3);
    const std::string stem = std::string(argv[1]) + "/" + std::filesystem::path(argv[i]).stem().string();
    // Prints each path it writes, so the caller can collect the images from stdout.
    auto save = [&](const std::string& out) {
      if (!testing::write_png(out, canvas->render(app, layers))) {
        std::fprintf(stderr, "could not write %s\n", out.c_str());
        return false;
      }
      std::printf("%s\n", out.c_str());
      return true;
    };
    for (const auto& [layout, name] : layouts) {
      for (bool dark : {false, true}) {
        app.wf_mode = layout;
        app.dark = dark;
        if (!save(stem + "_" + name + (dark ? "_dark" : "_light") + ".png")) return 1;
      }
    }
    // The spectrum shots keep the stacked layout in the dark theme, whatever the last waveform
    // shot left.
    app.wf_mode = WaveLayout::Stacked;
    app.dark = true;
    app.display = DisplayMode::Spectrum;
    for (size_t g = 0; g < kSpecGradientNames.size(); ++g) {
      app.gradient = static_cast<SpecGradient>(g);
      if (!save(stem + "_spectrum_" + std::string(kSpecGradientNames[g]) + ".png")) return 1;
    }
    // The natural-scale shots use this one gradient rather than each one in the table.
    app.gradient = SpecGradient::VioletHeat;
    app.natural_scale = true;
    if (!save(stem + "_spectrum_natural.png")) return 1;
    app.display = DisplayMode::Dual;
    if (!save(stem + "_dual_natural.png")) return 1;
    app.display = DisplayMode::Waveform;
    app.natural_scale = false;
  }
  return 0;
}
