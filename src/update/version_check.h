#pragma once
// The version check: fetches version.json from the update site and decides
// whether a newer version is offered for this system.
#include <string>

#include "update/update_setup.h"
#include "update/update_state.h"

namespace korvane {

// UpToDate, Available or Failed with its sentence.
UpdateState check_for_update(const UpdateSetup& setup);

// The decision on a fetched version.json (bytes as they came).
UpdateState read_version_info(const std::string& bytes);

// Archive names we download and unpack: letters, digits, ".", "-", "_" and
// "+", not starting with "." and without "..".
bool is_safe_archive_name(const std::string& name);

}  // namespace korvane
