#include "platform/rtaudio_host.h"

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace korvane {
namespace {

// What the ALSA library writes to standard error while it fails to open a
// device that does not exist.
std::string alsa_output_of_failed_open() {
  std::fflush(stderr);
  FILE* capture = std::tmpfile();
  const int saved = ::dup(2);
  ::dup2(::fileno(capture), 2);
  snd_pcm_t* pcm = nullptr;
  const int r = snd_pcm_open(&pcm, "korvane_no_such_device", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
  if (r == 0) snd_pcm_close(pcm);
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  std::string text;
  std::rewind(capture);
  for (int c; (c = std::fgetc(capture)) != EOF;) text += static_cast<char>(c);
  std::fclose(capture);
  EXPECT_LT(r, 0);
  return text;
}

TEST(SystemAudioHost, KeepsTheAlsaLibrarysMessagesOffStandardError) {
  ASSERT_TRUE(make_system_audio_host());
  EXPECT_EQ(alsa_output_of_failed_open(), "");
  // The same failure with the library's own handler does print: the check
  // above would see it.
  snd_lib_error_set_handler(nullptr);
  EXPECT_NE(alsa_output_of_failed_open(), "");
}

}  // namespace
}  // namespace korvane
