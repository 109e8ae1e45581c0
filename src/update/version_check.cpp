/*
 * Fetches version.json with curl and turns it into an UpdateState. check_for_update builds the
 * request from curl_safety_args, caps the output at max_info and passes the bytes to
 * read_version_info. read_version_info parses the JSON without exceptions, compares the published
 * version with kOwnVersion and takes the linux entry's file and sha256. Each failing case becomes
 * a Failed state with a sentence for the window.
 */
#include "update/version_check.h"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>
#include <string_view>

#include "doc/program_version.h"
#include "project/utf8_text.h"

namespace korvane {

// The version the update compares with is the one the modules carry.
static_assert(std::string_view(kOwnVersion) == std::string_view(kProgramVersion));

namespace {

UpdateState failed(std::string message) { return {UpdateState::Failed{std::move(message)}}; }

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

}  // namespace

std::string default_update_site() { return KORVANE_UPDATE_SITE; }

std::vector<std::string> curl_safety_args(const UpdateSetup& setup, uint64_t max_bytes) {
  return {"-q",      "--proto",      "=https", "--proto-redir", "=https", "--max-filesize", std::to_string(max_bytes),
          "--cacert", setup.ca_file.value_or(kSystemCaBundle)};
}

CommandOutput run_update_command(const UpdateSetup& setup, const std::string& program,
                                 const std::vector<std::string>& args, const CommandLimits& limits) {
  // A runner from the setup is used as given; the fallback is passed no RunningChild. The error
  // text goes through utf8_lossy before the window shows it.
  CommandOutput r = setup.run ? setup.run(program, args, limits) : run_hidden_command(program, args, nullptr, limits);
  if (r.error) r.error = utf8_lossy(*r.error);
  return r;
}

bool is_safe_archive_name(const std::string& name) {
  // No leading "." and no "..", and the allowed characters include no "/". Example:
  // "korvane-1.11.0.tar.gz" passes, while "../x", "a..b" and ".tar" fail.
  if (name.empty() || name.front() == '.' || name.find("..") != std::string::npos) return false;
  return std::all_of(name.begin(), name.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '.' || c == '-' || c == '_' || c == '+';
  });
}

UpdateState read_version_info(const std::string& bytes) {
  // Parsed with exceptions off: invalid JSON yields a discarded value, which the next line checks.
  nlohmann::json doc = nlohmann::json::parse(utf8_lossy(bytes), nullptr, false);
  if (doc.is_discarded()) return failed("The update information could not be read");
  if (!doc.is_object() || !doc.contains("version") || !doc["version"].is_string())
    return failed("The update information has no version");
  const std::string version = doc["version"].get<std::string>();
  auto published = parse_version(version);
  auto own = parse_version(kOwnVersion);
  if (!published || !own) return failed("The update information has an unreadable version");
  // std::array compares part by part. Against own 1.10.0, a published 1.10.1 is newer, while
  // 1.10.0 or 1.9.9 gives UpToDate, so an older site never offers a downgrade.
  if (*published <= *own) return {UpdateState::UpToDate{}};
  // A missing or non-object "files" or "linux" leaves entry null. text_of then finds nothing, and
  // the version is reported as not yet available for this system.
  const nlohmann::json* entry = nullptr;
  if (auto f = doc.find("files"); f != doc.end() && f->is_object())
    if (auto s = f->find("linux"); s != f->end() && s->is_object()) entry = &*s;
  auto text_of = [&](const char* key) -> const nlohmann::json* {
    if (!entry) return nullptr;
    auto it = entry->find(key);
    return it != entry->end() && it->is_string() ? &*it : nullptr;
  };
  const nlohmann::json* file = text_of("file");
  const nlohmann::json* digest = text_of("sha256");
  if (!file || !digest) return failed("Version " + version + " is not available for this system yet");
  UpdateInfo info;
  info.version = version;
  info.file = file->get<std::string>();
  // Only a plain name can be downloaded into the work folder and unpacked.
  if (!is_safe_archive_name(info.file)) return failed("The update information names an invalid file");
  // Lower-cased so that a digest published in upper-case hex still matches a lower-case one.
  info.sha256 = lower(digest->get<std::string>());
  // Notes are optional; entries that are not strings are skipped rather than failing the check.
  if (auto n = doc.find("notes"); n != doc.end() && n->is_array())
    for (const auto& e : *n)
      if (e.is_string()) info.notes.push_back(e.get<std::string>());
  return {UpdateState::Available{std::move(info)}};
}

UpdateState check_for_update(const UpdateSetup& setup) {
  std::vector<std::string> args = curl_safety_args(setup, setup.max_info);
  // -f makes HTTP errors fail and -sS hides progress but keeps error text. -L follows redirects,
  // which the safety args still hold to https. The whole fetch is cut off after 15 seconds.
  args.insert(args.end(), {"-fsSL", "--max-time", "15", setup.site + "/version.json"});
  // Counted here as it arrives: a server that announces no size is held to
  // the limit too.
  CommandLimits limits;
  limits.max_out = setup.max_info;
  CommandOutput r = run_update_command(setup, "curl", args, limits);
  // Checked first, so an oversized answer gets its own sentence whatever error came with it.
  if (r.over_limit) return failed("The update information is larger than it can be");
  if (r.error) return failed(*r.error);
  return read_version_info(r.out);
}

}  // namespace korvane
