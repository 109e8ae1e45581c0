// The decoder module: the work of decode_audio_file over FFmpeg, loaded when a
// file first needs it.
#include "io/decoder_module.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/avutil.h>
#include <libavutil/mem.h>
}

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <type_traits>

#include "doc/sample_rate.h"
#include "doc/stream_resampler.h"
#include "io/atomic_file.h"
#include "io/audio_decoder.h"
#include "io/path_names.h"
#include "io/regular_file.h"
#include "doc/fresh_audio.h"
#include "doc/sample_reserve.h"
#include "io/strided_samples.h"

namespace korvane {

namespace {

constexpr int kSourceBuffer = 64 * 1024;
constexpr std::size_t kKeptChannels = 2;

// Only the containers Korvane reads; everything else is refused at the probe.
constexpr const char* kDemuxers = "wav,flac,mp3,ogg,matroska,webm";

const char* const kNoCodec = "unsupported feature: core (codec): unsupported audio codec";

// The file we opened ourselves, read by FFmpeg through our I/O callbacks;
// FFmpeg never opens anything by name.
struct FileInput {
  int fd = -1;
  int read_errno = 0;  // the last failed read, reported with the system's text
  ~FileInput() {
    if (fd >= 0) ::close(fd);
  }
};

int read_input(void* opaque, uint8_t* buf, int size) {
  auto* in = static_cast<FileInput*>(opaque);
  for (;;) {
    ssize_t n = ::read(in->fd, buf, static_cast<std::size_t>(size));
    if (n > 0) return static_cast<int>(n);
    if (n == 0) return AVERROR_EOF;
    if (errno == EINTR) continue;
    in->read_errno = errno;
    return AVERROR(errno);
  }
}

int64_t seek_input(void* opaque, int64_t offset, int whence) {
  auto* in = static_cast<FileInput*>(opaque);
  if (whence & AVSEEK_SIZE) {
    struct stat st;
    if (::fstat(in->fd, &st) != 0) return AVERROR(errno);
    return st.st_size;
  }
  off_t at = ::lseek(in->fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
  return at < 0 ? AVERROR(errno) : at;
}

struct IoContextFree {
  void operator()(AVIOContext* io) const {
    av_freep(&io->buffer);
    avio_context_free(&io);
  }
};
struct FormatClose {
  void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct CodecFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};

std::string av_text(int err) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(err, buf, sizeof buf);
  return buf;
}

// FFmpeg's error codes in the forms the loader reports.
std::string library_error_text(int err, const FileInput& in) {
  if (in.read_errno != 0) return system_error_text(in.read_errno);
  switch (err) {
    case AVERROR_PATCHWELCOME:
    case AVERROR(ENOSYS):
    case AVERROR_DEMUXER_NOT_FOUND:
    case AVERROR_DECODER_NOT_FOUND:
      return "unsupported feature: " + av_text(err);
    case AVERROR(ENOMEM):
      return "limit reached: " + av_text(err);
    default:
      return "malformed stream: " + av_text(err);
  }
}

bool demuxer_allowed(const AVInputFormat* fmt) { return fmt && av_match_list(fmt->name, kDemuxers, ',') > 0; }

// PCM, the two WAV ADPCM forms, FLAC, MPEG audio and Vorbis.
bool codec_allowed(AVCodecID id) {
  if (id >= AV_CODEC_ID_FIRST_AUDIO && id < AV_CODEC_ID_ADPCM_IMA_QT) return true;
  switch (id) {
    case AV_CODEC_ID_ADPCM_IMA_WAV:
    case AV_CODEC_ID_ADPCM_MS:
    case AV_CODEC_ID_FLAC:
    case AV_CODEC_ID_MP1:
    case AV_CODEC_ID_MP2:
    case AV_CODEC_ID_MP3:
    case AV_CODEC_ID_VORBIS:
      return true;
    default:
      return false;
  }
}

// Sample conversion by type: signed N-bit integers times 2^−(N−1),
// unsigned ones u × 2^−(N−1) − 1, 32 and 64-bit integers through doubles,
// doubles narrowed.
template <AVSampleFormat F>
inline float to_float(const uint8_t* p) {
  if constexpr (F == AV_SAMPLE_FMT_U8) {
    return static_cast<float>(*p) * (1.0f / 128.0f) - 1.0f;
  } else if constexpr (F == AV_SAMPLE_FMT_S16) {
    int16_t v;
    std::memcpy(&v, p, 2);
    return static_cast<float>(v) * (1.0f / 32768.0f);
  } else if constexpr (F == AV_SAMPLE_FMT_S32) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return static_cast<float>(static_cast<double>(v) * (1.0 / 2147483648.0));
  } else if constexpr (F == AV_SAMPLE_FMT_S64) {
    int64_t v;
    std::memcpy(&v, p, 8);
    return static_cast<float>(static_cast<double>(v) * (1.0 / 9223372036854775808.0));
  } else if constexpr (F == AV_SAMPLE_FMT_FLT) {
    float v;
    std::memcpy(&v, p, 4);
    return v;
  } else {
    double v;
    std::memcpy(&v, p, 8);
    return static_cast<float>(v);
  }
}

// Appends n samples at src, `stride` bytes apart, to dst, converted: no
// zero fill first, and a plain copy for planar floats.
template <AVSampleFormat F>
void append_converted(const uint8_t* src, std::size_t stride, std::size_t n, std::vector<float>& dst) {
  if constexpr (F == AV_SAMPLE_FMT_FLT) {
    if (stride == sizeof(float)) {
      const auto* from = reinterpret_cast<const float*>(src);
      dst.insert(dst.end(), from, from + n);
      return;
    }
  }
  append_strided<to_float<F>>(src, n, stride, dst);
}

using AppendFn = void (*)(const uint8_t*, std::size_t, std::size_t, std::vector<float>&);

// The converter for a packed sample type; null for types we do not know.
AppendFn converter(AVSampleFormat packed) {
  switch (packed) {
    case AV_SAMPLE_FMT_U8: return append_converted<AV_SAMPLE_FMT_U8>;
    case AV_SAMPLE_FMT_S16: return append_converted<AV_SAMPLE_FMT_S16>;
    case AV_SAMPLE_FMT_S32: return append_converted<AV_SAMPLE_FMT_S32>;
    case AV_SAMPLE_FMT_S64: return append_converted<AV_SAMPLE_FMT_S64>;
    case AV_SAMPLE_FMT_FLT: return append_converted<AV_SAMPLE_FMT_FLT>;
    case AV_SAMPLE_FMT_DBL: return append_converted<AV_SAMPLE_FMT_DBL>;
    default: return nullptr;
  }
}

// One decoded buffer's samples on the kept channels. A buffer with fewer
// channels than the first one repeats its mono or last channel; a mono
// document takes the mean of a wider buffer's channels.
void convert_frame(const AVFrame& frame, AppendFn append_samples, ChannelBuffers& part) {
  const auto fmt = static_cast<AVSampleFormat>(frame.format);
  const bool planar = av_sample_fmt_is_planar(fmt);
  const std::size_t n_ch = static_cast<std::size_t>(frame.ch_layout.nb_channels);
  const std::size_t size = static_cast<std::size_t>(av_get_bytes_per_sample(fmt));
  const std::size_t n = static_cast<std::size_t>(frame.nb_samples);
  auto source = [&](std::size_t c, std::vector<float>& dst) {
    const uint8_t* src = planar ? frame.extended_data[c] : frame.extended_data[0] + c * size;
    append_samples(src, planar ? size : size * n_ch, n, dst);
  };
  const bool mix_down = part.size() == 1 && n_ch > 1;
  for (std::size_t c = 0; c < part.size(); ++c) {
    std::vector<float>& out = part.write(c);
    const std::size_t at = out.size();
    source(std::min(c, n_ch - 1), out);
    if (!mix_down) continue;
    std::vector<float> other;
    for (std::size_t o = 1; o < n_ch; ++o) {
      other.clear();
      source(o, other);
      for (std::size_t i = 0; i < n; ++i) out[at + i] += other[i];
    }
    for (std::size_t i = 0; i < n; ++i) out[at + i] /= static_cast<float>(n_ch);
  }
}

constexpr unsigned kMapAheadThreads = 2;
constexpr std::size_t kMapAheadLead = 16;  // stretches

struct DecodeState {
  ChannelBuffers channels;
  // While the channels are filled within the room reserved from the
  // track's length: fresh memory mapped in ahead of the decoding, which
  // writes them on one thread (faulting it in would otherwise add to its
  // time), a few stretches at most: a header that promises more than the
  // file holds leaves little mapped in and unused.
  std::unique_ptr<MapAhead> ahead;
  uint32_t rate = 44100;
  int channel_count = 0;  // of the first buffer; 0 before it
  bool rate_known = false;
  // Later buffers whose channel count or rate differs from the first one's
  // are converted to them; the resampler of the rate met last.
  bool converted = false;
  int resampled_from = 0;
  std::unique_ptr<StreamResampler> resampler;
  // The track's length as its header tells it, to size the buffers once and
  // to tell what a cut file lacks.
  AVRational time_base{0, 1};
  int64_t duration = 0;  // in time_base units, 0 when unknown
  bool duration_trusted = false;
  int64_t file_size = 0;
  int refused_rate = 0;  // a buffer's rate outside what audio uses ends decoding
};

DecodeState start_state(const AVFormatContext& format, const AVStream& stream, int fd) {
  DecodeState st;
  if (stream.duration > 0) {
    st.time_base = stream.time_base;
    st.duration = stream.duration;
  } else if (format.duration > 0) {
    st.time_base = AVRational{1, AV_TIME_BASE};
    st.duration = format.duration;
  }
  // A length guessed from the bit rate and the file's size says nothing of
  // what the file lacks, nor does the container's when another track (a
  // video) may be the longer one.
  st.duration_trusted = st.duration > 0 && format.duration_estimation_method != AVFMT_DURATION_FROM_BITRATE &&
                        (stream.duration > 0 || format.nb_streams == 1);
  struct stat info;
  if (::fstat(fd, &info) == 0) st.file_size = info.st_size;
  return st;
}

// Frames to reserve once the rate is known, so that the buffers do not grow
// by copies. Headers can lie: more than 64 frames per byte of file (far
// beyond any codec read here) is not believed. Capacity that stays unused is
// never touched past what is mapped in ahead (MapAhead::kLead), so it costs
// little memory.
std::size_t expected_frames(const DecodeState& st, int rate) {
  if (st.duration <= 0 || rate <= 0 || st.time_base.num <= 0) return 0;
  int64_t frames = av_rescale_q(st.duration, st.time_base, AVRational{1, rate});
  if (frames <= 0 || frames / 64 > st.file_size) return 0;
  return static_cast<std::size_t>(frames);
}

// Appends a converted part at the document's rate, through a resampler while
// the part's rate differs from it.
void append_part(ChannelBuffers& part, int part_rate, DecodeState& st) {
  if (st.resampler && part_rate != st.resampled_from) {
    st.resampler->finish(st.channels);
    st.resampler.reset();
  }
  if (part_rate == static_cast<int>(st.rate)) {
    for (std::size_t c = 0; c < part.size(); ++c) {
      std::vector<float>& out = st.channels.write(c);
      out.insert(out.end(), part[c].begin(), part[c].end());
    }
    return;
  }
  if (!st.resampler) {
    st.resampler = std::make_unique<StreamResampler>(static_cast<double>(st.rate) / part_rate, st.channels.size());
    st.resampled_from = part_rate;
    st.converted = true;
  }
  st.resampler->push(part, st.channels);
}

// Takes every buffer the decoder has ready. False ends decoding: a failure
// other than a malformed packet, or a rate no audio uses.
bool take_frames(AVCodecContext* dec, AVFrame* frame, DecodeState& st) {
  for (;;) {
    int r = avcodec_receive_frame(dec, frame);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF || r == AVERROR_INVALIDDATA) return true;
    if (r < 0) return false;
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> unref(frame, av_frame_unref);
    const int n_ch = frame->ch_layout.nb_channels;
    const AppendFn convert_samples = converter(av_get_packed_sample_fmt(static_cast<AVSampleFormat>(frame->format)));
    if (n_ch <= 0 || !convert_samples) return false;
    // A buffer without a rate keeps the one before; a rate of 0 is never taken.
    if (frame->sample_rate > 0 && !sample_rate_in_range(static_cast<uint64_t>(frame->sample_rate))) {
      st.refused_rate = frame->sample_rate;
      return false;
    }
    if (st.channel_count == 0) {
      st.channel_count = n_ch;
      st.channels.resize(std::min<std::size_t>(static_cast<std::size_t>(n_ch), kKeptChannels));
      const std::size_t hint = expected_frames(st, frame->sample_rate);
      for (size_t c = 0; c < st.channels.size(); ++c) reserve_samples(st.channels.write(c), hint);
      if (hint >= 2 * StretchMapper::kStretch) {
        std::vector<std::vector<float>*> buffers;
        for (std::size_t c = 0; c < st.channels.size(); ++c) buffers.push_back(&st.channels.write(c));
        st.ahead = std::make_unique<MapAhead>(std::move(buffers), hint, kMapAheadThreads, kMapAheadLead);
      }
    } else if (n_ch != st.channel_count) {
      st.converted = true;
    }
    if (frame->sample_rate > 0 && !st.rate_known) {
      st.rate = static_cast<uint32_t>(frame->sample_rate);
      st.rate_known = true;
    }
    const int part_rate = frame->sample_rate > 0 ? frame->sample_rate : (st.resampler ? st.resampled_from : st.rate);
    const bool straight = part_rate == static_cast<int>(st.rate) && !st.resampler && n_ch == st.channel_count;
    // The room ahead stays mapped in only while nothing else writes it.
    if (st.ahead && !(straight && st.ahead->before_write(st.channels[0].size() + static_cast<std::size_t>(
                                                                                    frame->nb_samples))))
      st.ahead.reset();
    if (straight) {
      convert_frame(*frame, convert_samples, st.channels);  // the usual case: straight into the document
      continue;
    }
    ChannelBuffers part(st.channels.size());
    convert_frame(*frame, convert_samples, part);
    append_part(part, part_rate, st);
  }
}

// The container's default audio track: the first audio stream marked as
// default, else the first audio stream; -1 when there is none.
int default_audio_track(const AVFormatContext& format) {
  int first = -1;
  for (unsigned i = 0; i < format.nb_streams; ++i) {
    const AVStream* s = format.streams[i];
    if (s->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
    if (s->disposition & AV_DISPOSITION_DEFAULT) return static_cast<int>(i);
    if (first < 0) first = static_cast<int>(i);
  }
  return first;
}

void quiet_ffmpeg_log() {
  // Damaged files are expected; their problems reach the user as our texts.
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

Result<DecodedAudio> decode_stream(AVIOContext* io, FileInput& in, const AVInputFormat* fmt, const std::string& hint,
                                   const KeepReading& keep);

Result<DecodedAudio> decode_with_ffmpeg(const std::string& path, const KeepReading& keep) {
  quiet_ffmpeg_log();
  FileInput in;
  Result<int> opened = open_regular_file(path);
  if (!opened) return Error{opened.error()};
  in.fd = opened.value();

  auto* buffer = static_cast<unsigned char*>(av_malloc(kSourceBuffer));
  if (!buffer) return Error{"Unsupported file: limit reached: " + av_text(AVERROR(ENOMEM))};
  std::unique_ptr<AVIOContext, IoContextFree> io(
      avio_alloc_context(buffer, kSourceBuffer, 0, &in, read_input, nullptr, seek_input));
  if (!io) {
    av_free(buffer);
    return Error{"Unsupported file: limit reached: " + av_text(AVERROR(ENOMEM))};
  }

  // The hint: a name holding just the extension, as typed.
  std::optional<std::string> ext = path_extension(path);
  const std::string hint = ext ? "hint." + *ext : std::string();
  const AVInputFormat* fmt = nullptr;
  const int r = av_probe_input_buffer2(io.get(), &fmt, hint.c_str(), nullptr, 0, 0);
  if (r < 0 && r != AVERROR_INVALIDDATA) return Error{"Unsupported file: " + library_error_text(r, in)};
  const Error no_reader{std::string(kDecoderFoundNoFormat)};
  if (r < 0 || !demuxer_allowed(fmt)) return no_reader;
  Result<DecodedAudio> doc = decode_stream(io.get(), in, fmt, hint, keep);
  // A score this low is a guess: a text file named .mp3 scores about as low
  // as a one-shot of a few MPEG frames. Only audio that decodes settles it.
  if (r <= AVPROBE_SCORE_RETRY && !doc && doc.error() != kReadGivenUp) return no_reader;
  return doc;
}

// Opens the probed container on `io` and decodes its default audio track.
Result<DecodedAudio> decode_stream(AVIOContext* io, FileInput& in, const AVInputFormat* fmt, const std::string& hint,
                                   const KeepReading& keep) {
  int r = 0;
  AVFormatContext* raw = avformat_alloc_context();
  if (!raw) return Error{"Unsupported file: limit reached: " + av_text(AVERROR(ENOMEM))};
  raw->pb = io;
  raw->flags |= AVFMT_FLAG_CUSTOM_IO;
  raw->format_whitelist = av_strdup(kDemuxers);
  raw->protocol_whitelist = av_strdup("");  // no protocol may be opened
  r = avformat_open_input(&raw, hint.c_str(), fmt, nullptr);  // frees raw on failure
  if (r < 0) return Error{"Unsupported file: " + library_error_text(r, in)};
  std::unique_ptr<AVFormatContext, FormatClose> format(raw);

  const int track = default_audio_track(*format);
  if (track < 0) return Error{"No audio track"};
  const AVCodecParameters* par = format->streams[track]->codecpar;
  if (par->codec_id == AV_CODEC_ID_NONE) return Error{"No audio parameters"};
  if (par->sample_rate > 0 && !sample_rate_in_range(static_cast<uint64_t>(par->sample_rate)))
    return Error{sample_rate_out_of_range_text(static_cast<uint64_t>(par->sample_rate))};
  const AVCodec* codec = codec_allowed(par->codec_id) ? avcodec_find_decoder(par->codec_id) : nullptr;
  if (!codec) return Error{kNoCodec};
  std::unique_ptr<AVCodecContext, CodecFree> dec(avcodec_alloc_context3(codec));
  if (!dec) return Error{"limit reached: " + av_text(AVERROR(ENOMEM))};
  if ((r = avcodec_parameters_to_context(dec.get(), par)) < 0) return Error{library_error_text(r, in)};
  dec->thread_count = 1;
  if ((r = avcodec_open2(dec.get(), codec, nullptr)) < 0) return Error{library_error_text(r, in)};

  std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
  std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
  if (!packet || !frame) return Error{"limit reached: " + av_text(AVERROR(ENOMEM))};

  DecodeState st = start_state(*format, *format->streams[track], in.fd);
  bool going = true, given_up = false;
  while (going && av_read_frame(format.get(), packet.get()) >= 0) {
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> unref(packet.get(), av_packet_unref);
    if (keep && !keep()) {
      given_up = true;
      break;
    }
    if (packet->stream_index != track) continue;
    r = avcodec_send_packet(dec.get(), packet.get());
    if (r == AVERROR(EAGAIN)) {  // the decoder wants its buffers taken first
      if (!(going = take_frames(dec.get(), frame.get(), st))) break;
      r = avcodec_send_packet(dec.get(), packet.get());
    }
    if (r == AVERROR_INVALIDDATA) continue;  // a malformed packet is left out
    if (r < 0) break;
    going = take_frames(dec.get(), frame.get(), st);
  }
  // Buffers the decoder still holds at the end of the stream.
  if (going && !given_up && avcodec_send_packet(dec.get(), nullptr) >= 0) take_frames(dec.get(), frame.get(), st);

  st.ahead.reset();
  if (given_up) return Error{std::string(kReadGivenUp)};
  if (st.resampler) st.resampler->finish(st.channels);
  if (st.refused_rate > 0) return Error{sample_rate_out_of_range_text(static_cast<uint64_t>(st.refused_rate))};
  if (st.channels.empty() || st.channels[0].empty()) return Error{"The file contains no audio"};
  DecodedAudio out;
  out.doc = new_sample_doc();
  out.doc.rate = st.rate;
  out.dropped_channels = static_cast<uint32_t>(st.channel_count) - static_cast<uint32_t>(st.channels.size());
  out.converted = st.converted;
  const std::size_t expected = st.duration_trusted ? expected_frames(st, static_cast<int>(st.rate)) : 0;
  const std::size_t decoded = st.channels[0].size();
  // MPEG audio's header counts the encoder's delay and padding too: a tenth
  // of a second is within what a whole file lacks.
  if (expected > decoded + st.rate / 10) out.missing_seconds = static_cast<double>(expected - decoded) / st.rate;
  out.doc.channels = std::move(st.channels);
  return out;
}

}  // namespace

}  // namespace korvane

extern "C" void korvane_decode_audio_file(const std::string& path, const korvane::KeepReading& keep,
                                          std::optional<korvane::Result<korvane::DecodedAudio>>& out) {
  out.emplace(korvane::decode_with_ffmpeg(path, keep));
}
static_assert(std::is_same_v<decltype(&korvane_decode_audio_file), korvane::DecoderEntry>);
