#pragma once
// A window with a manual clock and a document of given channels.
#include <memory>
#include <vector>

#include "app/app_state.h"

namespace korvane {

struct AppFixture {
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  AppState app{clock};

  // Installs a document of `channels` channels holding `len` samples of
  // `value`, as loading would: stamped, published, not modified.
  SampleDoc& load(size_t channels, size_t len, float value = 0.0f, uint32_t rate = 44100) {
    auto doc = std::make_shared<SampleDoc>(new_sample_doc());
    doc->rate = rate;
    doc->channels.assign(channels, std::vector<float>(len, value));
    stamp_audio_change(*doc);
    app.doc = doc;
    publish_document_to_engine(app.shared(), doc);
    return *doc;
  }

  // Same, from explicit channel data.
  SampleDoc& load(ChannelBuffers channels, uint32_t rate = 44100) {
    SampleDoc& d = load(0, 0, 0.0f, rate);
    d.channels = std::move(channels);
    return d;
  }

  const std::vector<float>& ch(size_t c) const { return app.doc->channels.at(c); }
};

}  // namespace korvane
