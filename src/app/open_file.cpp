#include "app/open_file.h"

#include <filesystem>

#include "io/wav_reader.h"

namespace korvane {

void open_file(AppState& app, const std::string& path) {
  auto read = read_wav_file(path);
  if (!read) {
    show_error(app, "Could not open " + path + ": " + read.error());
    return;
  }
  auto doc = std::make_shared<SampleDoc>(new_sample_doc());
  std::filesystem::path p(path);
  doc->title = p.stem().string();
  doc->filename = p.filename().string();
  if (read->audio.rate != 0) doc->rate = read->audio.rate;
  doc->channels = std::move(read->audio.channels);
  doc->revision = next_revision();
  app.doc = doc;
  app.sample_path = p;
  app.modified = false;
  app.selection.reset();
  app.view_start = 0.0;
  publish_document_to_engine(app.shared(), doc);
}

}  // namespace korvane
