#pragma once
// Opening an audio file as a new document.
#include <string>

#include "doc/sample_doc.h"
#include "doc/thread_pool.h"
#include "io/result.h"

namespace korvane {

// Reads path into a new document: files named *.wav or *.wave (any case)
// with our own WAV reader, keeping every channel and the stored depth;
// everything else, and every WAV file that reader refuses, through the
// decoder (at most two channels, depth Float32). The title is the file's
// stem ("Sample" without one), the file name is kept, and the document gets
// a fresh revision. The error text is the decoder's. A WAV file's samples
// are converted on the pool's threads when one is given.
Result<SampleDoc> load_audio_file(const std::string& path, ThreadPool* pool = nullptr);

// Whether load_audio_file reads the path with the WAV reader first.
bool has_wav_extension(const std::string& path);

}  // namespace korvane
