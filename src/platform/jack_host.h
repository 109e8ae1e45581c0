#pragma once
// The pro audio host: JACK. Each JACK server is one driver, so the host
// lists one device, the server named by JACK_DEFAULT_SERVER (else
// "default"), when it runs. JACK fixes the buffer size and the rate: the
// configuration reports no buffer range.
//
// Built on libjack directly rather than through RtAudio, because the stamps
// need JACK's cycle times and the latency of our own ports, which RtAudio
// does not pass on.
#include <cstddef>

#include "platform/audio_host.h"

namespace korvane {

AudioHostPtr make_jack_audio_host();
// The same with room for `frames` frames a callback (8,192 in the one
// above): a server period past it reaches the input as lost frames.
AudioHostPtr make_jack_audio_host_with_scratch(size_t frames);

// The server the JACK host talks to.
std::string jack_server_name();

}  // namespace korvane
