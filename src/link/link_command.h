#pragma once
// The one-line transport commands windows send each other over loopback TCP:
// "PLAY <pid>", "STOP", "REWIND" and "STARTED <seconds>", one per connection.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

struct LinkCommand {
  enum class Kind : uint32_t { Play = 0, Stop = 1, Rewind = 2, Started = 3 };
  Kind kind = Kind::Stop;
  uint32_t pid = 0;   // Play: the sender's process id, where Started goes back to
  double time = 0.0;  // Started: wall-clock seconds at which the first buffer is heard

  static LinkCommand play(uint32_t pid) { return {Kind::Play, pid, 0.0}; }
  static LinkCommand stop() { return {Kind::Stop, 0, 0.0}; }
  static LinkCommand rewind() { return {Kind::Rewind, 0, 0.0}; }
  static LinkCommand started(double time) { return {Kind::Started, 0, time}; }

  bool operator==(const LinkCommand&) const = default;
};

// The command a received line stands for: the bytes read from one
// connection, with or without their "\n". The line must be valid UTF-8; it
// is trimmed of white space at both ends and its words are compared
// case-sensitively. A Started time must be finite. Anything else is no
// command.
std::optional<LinkCommand> parse_link_line(std::string_view line);

// The line sent for a command, "\n" included; a Started time always carries
// six decimals.
std::string link_line(const LinkCommand& command);

}  // namespace korvane
