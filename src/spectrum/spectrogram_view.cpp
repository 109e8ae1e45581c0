#include "spectrum/spectrogram_view.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "app/commands/failure_boundary.h"
#include "app/positions.h"
#include "doc/numeric.h"
#include "doc/thread_parts.h"

namespace korvane {

SpectrogramKey spectrogram_key(const AppState& app, UiRect lanes, float pixels_per_point) {
  SpectrogramKey k;
  k.audio_generation = app.doc->audio_generation;
  k.rate = app.doc->rate;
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

namespace {

// Writes the mix of samples [from, to) into `mix` (to at most its size), in
// parts on the pool's threads. Each sample adds the channels in order, as
// mix_to_mono_range does, so a mix made in pieces equals one made whole.
void mix_from(const ChannelBuffers& channels, std::vector<float>& mix, uint64_t from, ThreadPool* pool,
              uint64_t to = UINT64_MAX) {
  to = std::min<uint64_t>(to, mix.size());
  if (from >= to) return;
  const float count = static_cast<float>(std::max<size_t>(channels.size(), 1));
  run_in_parts(pool, to - from, [&](uint64_t lo, uint64_t hi) {
    lo += from;
    hi += from;
    std::fill(mix.begin() + static_cast<ptrdiff_t>(lo), mix.begin() + static_cast<ptrdiff_t>(hi), 0.0f);
    for (const auto& ch : channels) {
      const uint64_t end = std::min<uint64_t>(hi, ch.size());
      for (uint64_t i = lo; i < end; ++i) mix[i] += ch[i] / count;
    }
  });
}

}  // namespace

std::shared_ptr<const std::vector<float>> refresh_mono_mix(AppState& app) {
  MonoMixCache& c = app.mono_mix_cache;
  const SampleDoc& doc = *app.doc;
  const uint64_t length = doc.length();
  // A recording or a punch-in says where its audio changed: the mix follows
  // it there (in place: nobody else holds it between frames). Audio of
  // another length is mixed again from the change to its end.
  if (auto hint = std::exchange(c.change, std::nullopt);
      hint && c.samples && c.samples.use_count() == 1 && hint->from == c.audio_generation &&
      hint->to == doc.audio_generation) {
    std::vector<float>& mix = *c.samples;
    const uint64_t first = std::min<uint64_t>({hint->first_changed, length, mix.size()});
    // Grown in step with channel 0, so the mix never holds more than it.
    if (!doc.channels.empty() && mix.capacity() < doc.channels[0].capacity()) mix.reserve(doc.channels[0].capacity());
    const uint64_t end = mix.size() == length ? hint->end_changed : UINT64_MAX;
    mix.resize(length);
    mix_from(doc.channels, mix, first, app.pool.get(), end);
    c.audio_generation = doc.audio_generation;
  }
  if (!c.samples || c.audio_generation != doc.audio_generation) {
    c.samples.reset();  // the old mix goes before the new one is made
    auto mix = std::make_shared<std::vector<float>>(length);
    mix_from(doc.channels, *mix, 0, app.pool.get());
    c.samples = std::move(mix);
    c.audio_generation = doc.audio_generation;
  }
  return c.samples;
}

void draw_spectrogram(AppState& app, Painter& painter, UiRect lanes) {
  SpectrogramImage scratch;
  draw_spectrogram(app, painter, lanes, scratch);
}

namespace {

void draw_spectrogram_unguarded(AppState& app, Painter& painter, UiRect lanes, SpectrogramImage& image) {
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

}  // namespace

// The mono mix and the picture take memory the size of the audio: a view
// that cannot have them says so and the window goes on.
void draw_spectrogram(AppState& app, Painter& painter, UiRect lanes, SpectrogramImage& image) {
  SpectrogramCache& cache = app.spectrogram_cache;
  const SpectrogramKey key = spectrogram_key(app, lanes, painter.pixels_per_point());
  if (cache.failed == key) return;
  bool drawn = false;
  try {
    run_guarded(app, "show the spectrum", [&] {
      draw_spectrogram_unguarded(app, painter, lanes, image);
      drawn = true;
    });
  } catch (...) {
    cache.failed = key;  // inside a step of the frame, which says so
    throw;
  }
  if (drawn)
    cache.failed.reset();
  else
    cache.failed = key;
}

}  // namespace korvane
