#include "prefs/prefs_file.h"

#include "engine/audio_system.h"
#include "platform/folders.h"
#include "project/stored_records.h"

namespace korvane {

std::optional<std::filesystem::path> prefs_path() {
  std::optional<std::filesystem::path> folder = config_folder();
  if (!folder) return std::nullopt;
  return *folder / "settings.json";
}

namespace {

// The output route to save: the engine's, or the first channels when it no
// longer fits the output device last opened.
uint64_t saved_output_route(const AudioEngine& engine) {
  ChannelRoute r = route_from_code(engine.output_route->load());
  if (r.first >= engine.output_channels || r.width > engine.output_channels - r.first)
    r = {0, engine.output_channels >= 2 ? 2u : 1u};
  return route_code(r);
}

uint64_t saved_input_route(const AudioEngine& engine) {
  uint64_t first = engine.input_first_channel;
  uint64_t count = engine.input_channel_count;
  const uint64_t channels = engine.input_device_channels;
  if (first > channels || count > channels - first) {
    first = 0;
    count = channels >= 2 ? 2 : 1;
  }
  return route_code({first, count});
}

OrderedJson optional_text(const std::optional<std::string>& s) { return s ? OrderedJson(*s) : OrderedJson(nullptr); }

}  // namespace

std::string prefs_to_json(const WindowPrefs& w, const AudioEngine& engine) {
  // Made on the window's thread: the values are emptied without allocating
  // before they go, so that memory running out cannot end the program.
  // Its members are never moved (the library copies them when its list
  // grows, then frees the copies it left, which may allocate): room for
  // every key first.
  OrderedJson o = OrderedJson::object();
  const ReleasedJson release_o(o);
  o.get_ref<OrderedJson::object_t&>().reserve(20);
  o["tape_effect"] = w.tape_effect;
  o["check_updates"] = w.check_updates;
  o["last_update_check"] = w.last_update_check;
  o["input_device"] = optional_text(w.input_device);
  o["output_device"] = engine.output_off ? OrderedJson(nullptr) : optional_text(engine.output_device);
  o["output_none"] = engine.output_off;
  o["output_route"] = saved_output_route(engine);
  o["input_route"] = saved_input_route(engine);
  o["preroll_value"] = json_f64(w.preroll_value);
  o["preroll_unit"] = json_enum(w.preroll_unit, kRollUnitNames);
  o["postroll_same"] = w.postroll_same;
  o["postroll_value"] = json_f64(w.postroll_value);
  o["postroll_unit"] = json_enum(w.postroll_unit, kRollUnitNames);
  o["record_mono"] = w.record_mono;
  OrderedJson latency = OrderedJson::object();
  const ReleasedJson release_latency(latency);
  // Appended, not set by key: setting looks through every key before it,
  // and a file of 250,000 latencies took minutes. A std::map's keys come
  // unique and in byte order already.
  auto& members = latency.get_ref<OrderedJson::object_t&>();
  members.reserve(w.latency_by_device.size());
  for (const auto& [key, ms] : w.latency_by_device) members.OrderedJson::object_t::Container::emplace_back(key, json_f32(ms));
  o["latency_ms"] = std::move(latency);
  o["audio_system"] = is_asio_selected() ? OrderedJson("asio") : OrderedJson(nullptr);
  o["snap"] = snap_json(w.snap);
  return json_pretty_text(o);
}

EnginePrefs engine_prefs(const AudioEngine& engine) {
  return {engine.output_off, engine.output_device, saved_output_route(engine), saved_input_route(engine),
          is_asio_selected()};
}

bool engine_prefs_unchanged(const EnginePrefs& kept, const AudioEngine& engine) {
  return kept.output_off == engine.output_off && kept.output_device == engine.output_device &&
         kept.output_route == saved_output_route(engine) && kept.input_route == saved_input_route(engine) &&
         kept.asio == is_asio_selected();
}

namespace {

using Absent = JsonField::Absent;

std::map<std::string, float> read_latency_map(JsonReader& r) {
  const JsonReader::Event& first = r.peek();
  if (first.kind != JsonReader::Kind::BeginObject) r.fail_type(first, "a map");
  r.take();
  std::map<std::string, float> out;
  while (!r.next_is(JsonReader::Kind::EndObject)) {
    JsonReader::Event key = r.take();
    out[key.text] = read_json_f32(r);  // a repeated key: the later value counts
  }
  r.take();
  return out;
}

RollUnit read_roll_unit(JsonReader& r) { return read_json_enum<RollUnit>(r, kRollUnitNames); }

// A field whose null reads as none; absent also at the end of the array form.
template <class T, class Read>
JsonField nullable_field(std::string_view key, std::optional<T>& into, Read read) {
  return {key, Absent::Default, [&into, read](JsonReader& r) { into = read_json_nullable(r, read); }};
}

Prefs read_prefs_record(JsonReader& r) {
  Prefs p;
  read_json_record(r, "struct Prefs",
                   {
                       nullable_field("tape_effect", p.tape_effect, read_json_bool),
                       nullable_field("check_updates", p.check_updates, read_json_bool),
                       nullable_field("last_update_check", p.last_update_check, read_json_u64),
                       nullable_field("input_device", p.input_device, read_json_string),
                       nullable_field("output_device", p.output_device, read_json_string),
                       nullable_field("output_none", p.output_none, read_json_bool),
                       nullable_field("output_route", p.output_route, read_json_u64),
                       nullable_field("input_route", p.input_route, read_json_u64),
                       nullable_field("preroll_bars", p.preroll_bars, read_json_u32),
                       nullable_field("preroll_value", p.preroll_value, read_json_f64),
                       nullable_field("preroll_unit", p.preroll_unit, read_roll_unit),
                       nullable_field("postroll_same", p.postroll_same, read_json_bool),
                       nullable_field("postroll_value", p.postroll_value, read_json_f64),
                       nullable_field("postroll_unit", p.postroll_unit, read_roll_unit),
                       nullable_field("record_mono", p.record_mono, read_json_bool),
                       nullable_field("latency_ms", p.latency_ms, read_latency_map),
                       nullable_field("audio_system", p.audio_system, read_json_string),
                       nullable_field("snap", p.snap, read_snap_json),
                   });
  return p;
}

}  // namespace

Result<Prefs> parse_prefs(std::string_view text) {
  std::string error;
  std::optional<Prefs> prefs = read_json_text(text, read_prefs_record, error);
  if (!prefs) return Error{error};
  return std::move(*prefs);
}

std::string latency_key(const std::optional<std::string>& input_device, const AudioEngine& engine) {
  AudioHostPtr host = current_audio_host();
  std::string system = host ? host->name() : (is_asio_selected() ? "JACK" : "system audio");
  std::string output = engine.output_off ? "none" : engine.output_device.value_or("default");
  return system + "|" + input_device.value_or("default") + "|" + output + "|" +
         std::to_string(engine.requested_buffer);
}

}  // namespace korvane
