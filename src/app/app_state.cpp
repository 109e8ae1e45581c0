/*
 * Builds a window's state: the default constructor makes fresh parts, delegates to the parts
 * constructor, then publishes the document to the engine, which the parts constructor leaves out.
 */
#include "app/app_state.h"

#include <utility>

namespace korvane {

namespace {

AppParts fresh_parts(std::shared_ptr<const MonotonicClock> clock) {
  if (!clock) clock = steady_clock_source();
  // The moment is read here, before the clock is moved into the parts below.
  Moment now = clock->now();
  return AppParts{std::move(clock), AudioEngine{}, std::make_shared<SampleDoc>(new_sample_doc()), now, nullptr};
}

}  // namespace

AppState::AppState(std::shared_ptr<const MonotonicClock> clock_source) : AppState(fresh_parts(std::move(clock_source))) {
  publish_document_to_engine(shared(), doc);
}

AppState::AppState(AppParts parts)
    : clock(std::move(parts.clock)),
      doc(std::move(parts.doc)),
      engine(std::move(parts.engine)),
      status_time(parts.created),
      // The first frame refreshes the peer list.
      peers_refreshed_at(parts.created - std::chrono::seconds(10)),
      pool(parts.pool ? std::move(parts.pool) : std::make_unique<ThreadPool>()) {
  // Runs in the body, after every member including the pool is set; the pool is never null here.
  spare_buffers.set_threads(pool.get());
}

void set_status(AppState& app, const std::string& text) { set_status_owned(app, text); }

void set_status_owned(AppState& app, std::string text) {
  app.status_text = std::move(text);
  app.status_time = app.clock->now();
}

void show_error(AppState& app, std::string message) { app.dialog = Dialog{Dialog::Error{std::move(message)}}; }

}  // namespace korvane
