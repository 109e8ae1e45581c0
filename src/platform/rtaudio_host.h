#pragma once
// The system audio host over RtAudio: PulseAudio when a Pulse server (or
// PipeWire's pulse server) answers, else ALSA.
#include "platform/audio_host.h"

namespace korvane {

// The system host; never null. Its name is "PulseAudio" or "ALSA". The
// first call also stops the ALSA library from printing its messages: the
// failures that matter come back as errors and reach the status line.
AudioHostPtr make_system_audio_host();

}  // namespace korvane
