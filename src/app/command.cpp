/*
 * Builds the table of command names from the same list that numbers CommandKind, and gives the
 * factory functions that fill only the payload fields each variant uses.
 */
#include "app/command.h"

#include <utility>

namespace korvane {

namespace {

#define KORVANE_COMMAND_NAME(name, number) #name,
// Each entry is the variant's name as a string, in list order; since the numbers run 0 to 130 in
// that same order, kNames[n] is the name of variant n.
constexpr std::array<std::string_view, kCommandCount> kNames = {KORVANE_COMMANDS(KORVANE_COMMAND_NAME)};
#undef KORVANE_COMMAND_NAME

}  // namespace

std::string_view command_name(CommandKind kind) {
  const auto i = static_cast<size_t>(kind);
  // A value outside the list, such as static_cast<CommandKind>(200), fails the size check and
  // gives an empty view instead of reading past the array.
  return i < kNames.size() ? kNames[i] : std::string_view{};
}

Command Command::open_file(std::filesystem::path p) {
  Command c(CommandKind::OpenFile);
  c.path = std::move(p);
  return c;
}

Command Command::save_project_to(std::filesystem::path p, bool close_after, uint64_t work, uint8_t agreed) {
  Command c(CommandKind::SaveProjectTo);
  c.path = std::move(p);
  c.flag = close_after;
  c.index = work;
  c.option = agreed;
  return c;
}

Command Command::with_index(CommandKind k, uint64_t i) {
  Command c(k);
  c.index = i;
  return c;
}

Command Command::with_option(CommandKind k, uint8_t o) {
  Command c(k);
  c.option = o;
  return c;
}

Command Command::quick_rename(std::string preset, uint64_t marker) {
  Command c(CommandKind::QuickRename);
  c.name = std::move(preset);
  c.index = marker;
  return c;
}

Command Command::set_purpose(uint64_t marker, uint8_t purpose) {
  Command c(CommandKind::SetPurpose);
  c.index = marker;
  c.option = purpose;
  return c;
}

}  // namespace korvane
