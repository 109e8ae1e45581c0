#include "spectrum/spectrogram_view.h"

#include <cstring>

#include "app/positions.h"
#include "doc/numeric.h"

namespace korvane {

SpectrogramKey spectrogram_key(const AppState& app, UiRect lanes, float pixels_per_point) {
  SpectrogramKey k;
  k.revision = app.doc->revision;
  k.view_start = trunc_to_u64(app.view_start);
  k.view_len = trunc_to_u64(app.view_len);
  k.width_px = trunc_to_u64(pixels_per_point * lanes.width());
  k.height_px = trunc_to_u64(pixels_per_point * lanes.height());
  k.bands = app.bands;
  k.gradient = app.gradient;
  k.natural_scale = app.natural_scale;
  k.natural_weight = app.natural_weight;
  k.enhanced = app.enhanced;
  k.draft = app.draft;
  return k;
}

std::shared_ptr<const std::vector<float>> refresh_mono_mix(AppState& app) {
  MonoMixCache& c = app.mono_mix_cache;
  if (!c.samples || c.revision != app.doc->revision) {
    const ChannelBuffers& ch = app.doc->channels;
    c.samples = std::make_shared<const std::vector<float>>(mix_to_mono_range(ch, 0, app.doc->length()));
    c.revision = app.doc->revision;
  }
  return c.samples;
}

void draw_spectrogram(AppState& app, Painter& painter, UiRect lanes) {
  SpectrogramImage scratch;
  draw_spectrogram(app, painter, lanes, scratch);
}

void draw_spectrogram(AppState& app, Painter& painter, UiRect lanes, SpectrogramImage& image) {
  if (app.doc->length() == 0) return;
  const SpectrogramKey key = spectrogram_key(app, lanes, painter.pixels_per_point());
  SpectrogramCache& cache = app.spectrogram_cache;
  TextureHandle kept = painter.find_texture(kSpectrumTexture);
  if (kept.valid() && kept.id == cache.texture && cache.key == key) {
    painter.image(kept, lanes);
    return;
  }

  SpectrogramRequest rq;
  rq.mono = refresh_mono_mix(app);  // held by the request while the workers run
  rq.rate = app.doc->rate;
  rq.view_start = key.view_start;
  rq.view_end = trunc_to_u64(app.view_start + app.view_len);
  rq.size = spectrum_image_size(key.width_px, key.height_px, key.draft);
  rq.bands = key.bands;
  rq.gradient = key.gradient;
  rq.natural_scale = key.natural_scale;
  rq.natural_weight = key.natural_weight;
  rq.enhanced = key.enhanced;
  render_spectrogram(spectrogram_setup(rq), *app.pool, image);

  const auto* bytes = reinterpret_cast<const uint8_t*>(image.pixels.data());
  const TextureHandle t =
      painter.texture(kSpectrumTexture, static_cast<uint32_t>(image.width), static_cast<uint32_t>(image.height),
                      {bytes, image.pixels.size() * sizeof(Rgba)});
  if (!t.valid()) return;
  cache.texture = t.id;
  cache.key = key;
  painter.image(t, lanes);
}

}  // namespace korvane
