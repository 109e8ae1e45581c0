/*
 * Loads the file; on success it installs the new document, clears the selection and modified flag,
 * resets the view start and publishes the document to the engine.
 */
#include "app/open_file.h"

#include <filesystem>

#include "io/audio_loader.h"

namespace korvane {

void open_file(AppState& app, const std::string& path) {
  auto loaded = load_audio_file(path);
  if (!loaded) {
    show_error(app, "Could not open " + path + ": " + loaded.error());
    return;
  }
  auto doc = std::make_shared<SampleDoc>(std::move(loaded).value());
  app.doc = doc;
  app.sample_path = std::filesystem::path(path);
  app.modified = false;
  app.selection.reset();
  app.view_start = 0.0;
  publish_document_to_engine(app.shared(), doc);
}

}  // namespace korvane
