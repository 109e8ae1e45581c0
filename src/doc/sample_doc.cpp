/*
 * Gives each document change a fresh stamp from one process-wide atomic counter and copies or
 * fills in documents. The stamp functions differ only in which of revision, audio_generation and
 * marks_generation take the new value. make_doc_unique puts copy on write over a shared pointer.
 * make_doc_meta and apply_doc_meta move the metadata out of a document and back in.
 */
#include "doc/sample_doc.h"

#include <atomic>

namespace korvane {

namespace {
// Starting at 1 means no drawn stamp is ever 0, the value a fresh SampleDoc holds, so a cache
// keyed on a drawn stamp never matches an unstamped document.
std::atomic<uint64_t> g_revision_counter{1};
}

uint64_t next_revision() { return g_revision_counter.fetch_add(1, std::memory_order_seq_cst); }

void stamp_audio_change(SampleDoc& doc) {
  // A single draw feeds all three fields, so right after an audio change they hold the same value.
  doc.revision = doc.audio_generation = doc.marks_generation = next_revision();
}

void stamp_marks_change(SampleDoc& doc) { doc.revision = doc.marks_generation = next_revision(); }

void stamp_audio_change_keeping_marks(SampleDoc& doc) { doc.revision = doc.audio_generation = next_revision(); }

// The revision is left alone, so whatever keys on it is kept.
void note_marks_edit(SampleDoc& doc) { doc.marks_generation = next_revision(); }

SampleDoc new_sample_doc() {
  SampleDoc doc;
  // Two empty channels, so length() is 0.
  doc.channels.assign(2, {});
  doc.title = "Recording 01";
  doc.rate = 44100;
  doc.depth = SampleDepth::Float32;
  doc.tempo = 120.0f;
  return doc;
}

// Member-wise copy: every list and text is copied, the audio buffers are
// shared, and the revision is taken over until the copy is stamped.
SampleDoc clone_sample_doc(const SampleDoc& doc) { return doc; }

std::vector<Marker> clone_markers(const std::vector<Marker>& markers) { return markers; }

// Pairs are compared by index, so the same markers in another order count as unequal.
bool markers_equal(const std::vector<Marker>& a, const std::vector<Marker>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const Marker& x = a[i];
    const Marker& y = b[i];
    // optional<float>::operator== compares the floats, so NaN never matches.
    if (x.ramp != y.ramp || x.pos != y.pos || x.end != y.end || x.name != y.name || x.info != y.info ||
        x.purpose != y.purpose || x.trigger_note != y.trigger_note || x.bpm != y.bpm ||
        x.beats_per_bar != y.beats_per_bar)
      return false;
  }
  return true;
}

DocMeta make_doc_meta(const SampleDoc& doc) {
  DocMeta m;
  m.title = doc.title;
  m.comments = doc.comments;
  m.filename = doc.filename;
  m.rate = doc.rate;
  m.depth = doc.depth;
  m.tempo = doc.tempo;
  m.beats = doc.beats;
  m.tempo_synced = doc.tempo_synced;
  m.downbeat = doc.downbeat;
  m.loops = doc.loops;
  m.frozen = doc.frozen;
  m.markers = clone_markers(doc.markers);
  return m;
}

void apply_doc_meta(SampleDoc& doc, DocMeta&& meta) {
  doc.title = std::move(meta.title);
  doc.comments = std::move(meta.comments);
  doc.filename = std::move(meta.filename);
  doc.depth = meta.depth;
  doc.tempo = meta.tempo;
  doc.beats = meta.beats;
  doc.tempo_synced = meta.tempo_synced;
  doc.downbeat = meta.downbeat;
  doc.loops = std::move(meta.loops);
  doc.frozen = meta.frozen;
  doc.markers = std::move(meta.markers);
}

SampleDoc& make_doc_unique(DocPtr& ref) {
  if (!ref) {
    // An empty reference gets a new default document rather than failing.
    ref = std::make_shared<SampleDoc>(new_sample_doc());
  } else if (ref.use_count() != 1) {
    // The old document stays with its other holders, and ref alone moves to the copy.
    ref = std::make_shared<SampleDoc>(clone_sample_doc(*ref));
  }
  return *ref;
}

}  // namespace korvane
