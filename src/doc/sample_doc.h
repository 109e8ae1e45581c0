#pragma once
// The in-memory sample: per-channel float audio, markers and regions, loops,
// downbeat, texts and a revision stamp. A document reached through a shared
// reference is read-only; a holder that wants to change it calls
// make_doc_unique first (copy on write). The copy shares the audio buffers
// (channel_buffers.h): a sample is changed through channels.write(c), which
// copies only that channel, and only when it is still shared.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "doc/channel_buffers.h"

namespace korvane {

enum class MarkerPurpose : uint8_t { Basic = 0, Beat = 1, Downbeat = 2, CdTrack = 3, CdIndex = 4, SingleCycle = 5 };

enum class SampleDepth : uint8_t { Int16 = 0, Float32 = 1 };

struct Marker {
  uint64_t pos = 0;
  std::optional<uint64_t> end;  // present for a region (exclusive end)
  std::string name;
  std::string info;
  MarkerPurpose purpose = MarkerPurpose::Basic;
  std::optional<uint8_t> trigger_note;
  std::optional<float> bpm;
  std::optional<uint32_t> beats_per_bar;
  bool ramp = false;

  // A region has an end past its start; an entry whose end is not past its
  // start is a degenerate region and counts as a marker.
  bool is_region() const { return end && *end > pos; }
  bool is_tempo_marker() const { return !is_region() && (bpm || beats_per_bar); }
};

struct LoopSpan {
  uint64_t start = 0;
  uint64_t end = 0;
  bool operator==(const LoopSpan&) const = default;
};

struct SampleDoc {
  uint32_t rate = 44100;
  ChannelBuffers channels;
  SampleDepth depth = SampleDepth::Float32;
  std::vector<Marker> markers;
  std::vector<LoopSpan> loops;
  std::optional<uint64_t> downbeat;
  std::string title;
  std::string comments;
  std::string filename;
  float tempo = 120.0f;
  float beats = 0.0f;
  bool tempo_synced = false;
  bool frozen = false;
  // The stored file of a project take that could not be read when the
  // project was opened (the document then holds no audio): a save names it
  // again rather than leaving the take without its file.
  std::string unread_take_file;
  // Moves with every change of the document, marks included.
  uint64_t revision = 0;
  // Moves only when the audio changes (samples, channels or rate): the key
  // of every cache made from the samples, so that moving a marker, renaming
  // or changing the tempo rebuilds none of them. A copy takes it over with
  // the audio; undo and redo bring back the one their audio had.
  uint64_t audio_generation = 0;
  // Moves with every change that may have touched the marks (markers and
  // regions): every stamp of a change, and the marker edits that keep the
  // revision (a rename, turning a region into a marker, ...). Audio written
  // by a recording or a punch-in, which moves no mark, keeps it. The key of
  // every index of the marks.
  uint64_t marks_generation = 0;

  // The length of the sample is the length of channel 0.
  uint64_t length() const { return channels.empty() ? 0 : channels[0].size(); }
};

// Metadata saved with a sample or a take: the document without its audio and
// revision.
struct DocMeta {
  std::string title;
  std::string comments;
  std::string filename;
  uint32_t rate = 44100;
  SampleDepth depth = SampleDepth::Float32;
  float tempo = 120.0f;
  float beats = 0.0f;
  bool tempo_synced = false;
  std::optional<uint64_t> downbeat;
  std::vector<LoopSpan> loops;
  bool frozen = false;
  std::vector<Marker> markers;
};

using DocPtr = std::shared_ptr<SampleDoc>;

SampleDoc new_sample_doc();
SampleDoc clone_sample_doc(const SampleDoc& doc);
std::vector<Marker> clone_markers(const std::vector<Marker>& markers);
bool markers_equal(const std::vector<Marker>& a, const std::vector<Marker>& b);
DocMeta make_doc_meta(const SampleDoc& doc);
// The reverse: takes every field of the metadata but the rate, which
// belongs to the audio the document already holds.
void apply_doc_meta(SampleDoc& doc, DocMeta&& meta);

// Draws a fresh revision from the process-wide counter; the first draw is 1.
uint64_t next_revision();

// Stamps a change of the audio: a fresh revision that is also the new audio
// generation.
void stamp_audio_change(SampleDoc& doc);
// Stamps a change of marks, loops, downbeat, tempo or texts: a fresh
// revision, the audio generation kept.
void stamp_marks_change(SampleDoc& doc);
// Stamps a change of the audio that moved no mark (recorded or punched-in
// samples): the marks generation is kept.
void stamp_audio_change_keeping_marks(SampleDoc& doc);
// Notes a change of the marks that keeps the revision: only the marks
// generation moves.
void note_marks_edit(SampleDoc& doc);

// Copy on write: returns the document behind ref for changing, first
// replacing ref by a copy when anyone else still holds the document. The
// copy shares the audio buffers.
SampleDoc& make_doc_unique(DocPtr& ref);

}  // namespace korvane
