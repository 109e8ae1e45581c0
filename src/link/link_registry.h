#pragma once
// The link registry: a per-user folder where every running window keeps one
// presence file, named by its process id, saying on which loopback port it
// listens, what it shows, its tempo and where it stands on the screen.
// Windows find each other by reading these files and probing each port;
// files of windows that no longer answer are deleted by whoever finds them.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvane {

struct LinkPosition {
  float x = 0.0f;
  float y = 0.0f;
  bool operator==(const LinkPosition&) const = default;
};

// One other live window.
struct LinkPeer {
  std::string name;
  std::optional<float> bpm;
  std::optional<LinkPosition> position;
  uint32_t pid = 0;
  uint16_t port = 0;
};

// What a presence file says.
struct PresenceRecord {
  uint16_t port = 0;
  std::string name;
  std::optional<float> bpm;                // line 3 when a number above 0
  std::optional<LinkPosition> position;  // line 4 when both numbers are finite
};

// The registry's place: $XDG_RUNTIME_DIR/korvane-link when that variable
// holds an absolute path, else korvane-link-<uid> in the temporary folder.
std::filesystem::path registry_folder_from(const char* xdg_runtime_dir, const std::filesystem::path& temp_dir,
                                           uid_t uid);
std::filesystem::path registry_folder();

// Creates the folder with mode 0700 when missing, narrows an own folder's
// mode to 0700, and accepts it only as a real folder owned by this user.
// False means there is no registry for this process.
bool prepare_registry_folder(const std::filesystem::path& folder);

// "{}\n{}\n{}\n{} {}": port, name ("\n" replaced by spaces), tempo and
// position in their shortest decimal forms; NaN NaN without a position.
std::string presence_text(uint16_t port, std::string_view name, float bpm, std::optional<LinkPosition> position);
std::optional<PresenceRecord> parse_presence(std::string_view text);

// A decimal unsigned number: an optional "+", digits only, no overflow.
std::optional<uint32_t> parse_pid_name(std::string_view name);

// The file for `pid` in `folder`.
std::filesystem::path presence_path(const std::filesystem::path& folder, uint32_t pid);

// Writes the text to a temporary name beside the file and renames it into
// place (mode 0600). False on any failure; the old file then stays.
bool write_presence_text(const std::filesystem::path& file, std::string_view text);

// Whether something accepts connections on 127.0.0.1:port within `timeout`.
bool probe_loopback_port(uint16_t port, std::chrono::milliseconds timeout);
using PortProbe = std::function<bool(uint16_t port)>;

// The other live windows in `folder`, sorted by pid: the own pid, names
// that are no pid, files that are not this user's regular files, and files
// with a malformed port line are skipped; a file whose port does not answer
// the probe is deleted and skipped.
std::vector<LinkPeer> list_linked_windows_in(const std::filesystem::path& folder, uint32_t own_pid,
                                             const PortProbe& probe);
// The same in the registry folder with a 150 ms probe.
std::vector<LinkPeer> list_linked_windows(uint32_t own_pid);

}  // namespace korvane
