#pragma once
// The window's software-update state: what the last check or install came
// to, replaced whole by the threads that run them.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace korvane {

// This program's own version.
inline constexpr const char* kOwnVersion = "1.10.0";

// The newest version as the update site publishes it.
struct UpdateInfo {
  std::string version;  // exactly as published
  std::string file;     // the archive's name under "/downloads/"
  std::string sha256;   // lower-case hexadecimal
  std::vector<std::string> notes;
  bool operator==(const UpdateInfo&) const = default;
};

struct UpdateState {
  struct Idle {};
  struct Checking {};
  struct UpToDate {};
  struct Available {
    UpdateInfo info;
  };
  struct Installing {};
  struct Installed {
    std::string version;
  };
  struct Failed {
    std::string message;
  };
  std::variant<Idle, Checking, UpToDate, Available, Installing, Installed, Failed> value;

  template <class T>
  bool is() const {
    return std::holds_alternative<T>(value);
  }
};

// major.minor.patch after trimming white space and every leading "v"; each
// part an unsigned 32-bit number with an optional "+".
std::optional<std::array<uint32_t, 3>> parse_version(std::string_view text);

}  // namespace korvane
