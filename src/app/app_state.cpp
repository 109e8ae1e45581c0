#include "app/app_state.h"

#include <utility>

namespace korvane {

AppState::AppState(std::shared_ptr<const MonotonicClock> clock_source)
    : clock(clock_source ? std::move(clock_source) : steady_clock_source()),
      doc(std::make_shared<SampleDoc>(new_sample_doc())),
      status_time(clock->now()) {
  publish_document_to_engine(shared(), doc);
}

void set_status(AppState& app, const std::string& text) { set_status_owned(app, text); }

void set_status_owned(AppState& app, std::string text) {
  app.status_text = std::move(text);
  app.status_time = app.clock->now();
}

void show_error(AppState& app, std::string message) { app.dialog = Dialog{Dialog::Error{std::move(message)}}; }

}  // namespace korvane
