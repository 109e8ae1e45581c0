#pragma once
// Work creation needs whose answer does not depend on the window, started
// on threads of its own while the window system starts (which mostly waits
// for the display server and the OpenGL driver): creation then takes the
// answers at its own steps, in its own order, so the window comes out as if
// everything had run there.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/create_app.h"

namespace korvane {

// The output opens and the input devices are listed at once; creation takes
// the engine and the names where it asks for them.
CreationServices with_audio_started_early(CreationServices services);

// Builds the peak summaries of a document on the pool (the canvas's, which
// live above this layer), from the block peaks its file's reader folded
// where there are any.
using Summarise = std::function<std::shared_ptr<PeakSummaries>(const SampleDoc& doc, std::vector<PeakBlocks> blocks,
                                                                ThreadPool& pool)>;

// When the command line names an audio file, the window's pool is made at
// once and the file is read on it, its block peaks folded as it is read,
// then summarised; creation takes the pool for the window, and its opening
// step opens what was read and hands the summaries to the canvas for the
// first frame. Other command lines leave the services as they are.
// `before_read`, when given, runs on the read's thread before it reads (a
// wait for start-up work the read would slow down).
CreationServices with_file_read_early(CreationServices services, const std::vector<std::string>& args,
                                      Summarise summarise, std::function<void()> before_read = {});

// First of all at start: an update stopped half way is finished or undone,
// then the program's modules are held open, so that this window keeps the
// modules it started with whatever an update puts in their places.
void hold_program_files();

}  // namespace korvane
