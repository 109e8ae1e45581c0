/*
 * Parses a RIFF/WAVE stream from a byte span or a file descriptor, both behind WavSource, into
 * channel buffers. read_wav walks the chunks up to the data chunk with take and skip; read_fmt
 * checks the format, and sample_kind picks the decoding. When the source offers a data reader of
 * known length, read_wav_samples reads the samples at offsets, possibly over the pool; otherwise
 * they are taken in blocks. A KeepReading refusal on either path is reported as kReadGivenUp, not
 * as a short read.
 */
#include "io/wav_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <vector>

#include "doc/sample_rate.h"
#include "io/atomic_file.h"
#include "io/wav_format.h"
#include "io/wav_samples.h"

namespace korvane {

namespace {

const char* const kShortRead = "Failed to read enough bytes.";
const char* const kUnsupported = "The wave format of the file is not supported.";
const char* const kTooWide = "The sample has more bits than the destination type.";

Error ill_formed(const char* reason) { return Error{std::string("Ill-formed WAVE file: ") + reason}; }

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// Where the reader gets its bytes: an image in memory or a file on disk.
class WavSource {
 public:
  virtual ~WavSource() = default;
  // The next n bytes (n at most kMaxTake), or nullptr when the source ends
  // first or fails.
  virtual const uint8_t* take(std::size_t n) = 0;
  // Moves past n bytes; false when the source is known to hold fewer, or when the move fails.
  virtual bool skip(uint64_t n) = 0;
  // Bytes left, when known.
  virtual std::optional<uint64_t> available() const = 0;
  // Reads from the current position on at any offset, when the source can
  // (its length is then known).
  virtual std::optional<WavDataReader> data_reader() = 0;
  // Bounds FileSource's buffer, and so the size of one take and of one block of samples in the
  // block-by-block path.
  static constexpr std::size_t kMaxTake = 256 * 1024;
};

class MemorySource final : public WavSource {
 public:
  explicit MemorySource(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  const uint8_t* take(std::size_t n) override {
    if (n > bytes_.size() - pos_) return nullptr;
    const uint8_t* p = bytes_.data() + pos_;
    pos_ += n;
    return p;
  }
  bool skip(uint64_t n) override {
    if (n > bytes_.size() - pos_) return false;
    pos_ += static_cast<std::size_t>(n);
    return true;
  }
  std::optional<uint64_t> available() const override { return bytes_.size() - pos_; }
  std::optional<WavDataReader> data_reader() override {
    std::span<const uint8_t> rest = bytes_.subspan(pos_);
    // Offsets count from the position at the time of the call; the bytes are already in memory, so
    // scratch goes unused and the result points into the span.
    return [rest](uint64_t offset, std::size_t n, uint8_t*) -> const uint8_t* {
      if (offset > rest.size() || n > rest.size() - offset) return nullptr;
      return rest.data() + offset;
    };
  }

 private:
  std::span<const uint8_t> bytes_;
  std::size_t pos_ = 0;
};

class FileSource final : public WavSource {
 public:
  // The size is known only for a regular file; without it, available() and data_reader() give none
  // and the samples are taken in blocks.
  explicit FileSource(int fd) : fd_(fd), buf_(kMaxTake) {
    struct stat st;
    if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) size_ = static_cast<uint64_t>(st.st_size);
  }
  ~FileSource() override { ::close(fd_); }

  const uint8_t* take(std::size_t n) override {
    if (n > kMaxTake) return nullptr;
    if (end_ - begin_ < n) {
      // Unread bytes move to the front of the buffer before more is read, so a pointer from an
      // earlier take no longer holds. With begin_ 250000, end_ 262144 and n 16000, the 12144 bytes
      // left move to offset 0 and reads fill in after them.
      std::memmove(buf_.data(), buf_.data() + begin_, end_ - begin_);
      end_ -= begin_;
      begin_ = 0;
      while (end_ < n) {
        ssize_t got = ::read(fd_, buf_.data() + end_, buf_.size() - end_);
        if (got < 0 && errno == EINTR) continue;
        // End of file or an error before n bytes are buffered fails the take; a read interrupted
        // by a signal is retried.
        if (got <= 0) return nullptr;
        end_ += static_cast<std::size_t>(got);
        read_ += static_cast<uint64_t>(got);
      }
    }
    const uint8_t* p = buf_.data() + begin_;
    begin_ += n;
    return p;
  }

  bool skip(uint64_t n) override {
    uint64_t buffered = end_ - begin_;
    if (n <= buffered) {
      begin_ += static_cast<std::size_t>(n);
      return true;
    }
    n -= buffered;
    begin_ = end_ = 0;
    // With a known size, skipping past the end is refused here, since lseek alone would succeed
    // beyond it.
    if (size_ && n > *size_ - read_) return false;
    if (::lseek(fd_, static_cast<off_t>(n), SEEK_CUR) < 0) return false;
    read_ += n;
    return true;
  }

  std::optional<uint64_t> available() const override {
    if (!size_ || *size_ < read_) return std::nullopt;
    return *size_ - read_ + (end_ - begin_);
  }

  // Reads straight from the file with pread, which threads may share.
  std::optional<WavDataReader> data_reader() override {
    if (!available()) return std::nullopt;
    // The offset, counted from where this source began reading, of the first byte not yet taken.
    const uint64_t base = read_ - (end_ - begin_);
    // The lambda holds the descriptor by value and ~FileSource closes it, so the reader can be
    // used only while this source lives.
    return [fd = fd_, base](uint64_t offset, std::size_t n, uint8_t* scratch) -> const uint8_t* {
      // pread may return fewer bytes; the loop asks for the rest until n bytes are in scratch, and
      // end of file before that gives nullptr.
      for (std::size_t got = 0; got < n;) {
        ssize_t r = ::pread(fd, scratch + got, n - got, static_cast<off_t>(base + offset + got));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return nullptr;
        got += static_cast<std::size_t>(r);
      }
      return scratch;
    };
  }

 private:
  int fd_;
  std::vector<uint8_t> buf_;
  std::size_t begin_ = 0, end_ = 0;
  uint64_t read_ = 0;  // bytes of the file consumed into the buffer or skipped
  std::optional<uint64_t> size_;
};

struct FmtInfo {
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint32_t sample_bytes = 0;  // container: block align ÷ channels
  uint16_t bits = 0;
  bool is_float = false;
};

Result<FmtInfo> read_fmt(WavSource& src, uint32_t len) {
  if (len < 16) return ill_formed("invalid fmt chunk size");
  const uint8_t* p = src.take(16);
  if (!p) return Error{kShortRead};
  const uint16_t tag = le16(p);
  FmtInfo f;
  f.channels = le16(p + 2);
  f.rate = le32(p + 4);
  const uint32_t byte_rate = le32(p + 8);
  const uint16_t block_align = le16(p + 12);
  f.bits = le16(p + 14);

  if (f.channels == 0) return ill_formed("file contains zero channels");
  // Integer division: a block align of 6 with 2 channels gives 3-byte samples.
  f.sample_bytes = block_align / f.channels;
  if (8 * f.sample_bytes > 0xFFFF || f.bits > 8 * f.sample_bytes) return ill_formed("sample bits exceeds size of sample");
  // A rate no audio uses is refused by that reason before the byte rate,
  // which is made from it, can fail instead. 0 stands for "no rate" and is
  // passed on when the byte rate agrees.
  if ((f.rate != 0 || byte_rate != 0) && !sample_rate_in_range(f.rate))
    return Error{sample_rate_out_of_range_text(f.rate)};
  // For example, a block of 4 at 44100 Hz needs a byte rate of 176400; a rate of 0 passes only
  // with a byte rate of 0.
  if (uint64_t{block_align} * f.rate != byte_rate) return ill_formed("inconsistent fmt chunk");
  if (f.bits % 8 != 0) return ill_formed("bits per sample is not a multiple of 8");
  if (f.bits == 0) return ill_formed("bits per sample is 0");

  uint32_t used = 16;
  switch (tag) {
    case kWavTagPcm:
      // Only the 2-byte extension size is read, and it is otherwise ignored; the rest of a 40-byte
      // chunk is skipped. Only this form limits the bits to 8, 16 or 24.
      if (len == 18 || len == 40) {
        if (!src.take(2)) return Error{kShortRead};
        used += 2;
        if (f.bits != 8 && f.bits != 16 && f.bits != 24) return ill_formed("bits per sample is not 8 or 16");
      } else if (len != 16) {
        return ill_formed("unexpected fmt chunk size");
      }
      break;
    case kWavTagFloat:
      if (len == 18) {
        const uint8_t* ext = src.take(2);
        if (!ext) return Error{kShortRead};
        used += 2;
        if (le16(ext) != 0) return ill_formed("unexpected WAVEFORMATEX size");
      } else if (len != 16) {
        return ill_formed("unexpected fmt chunk size");
      }
      if (f.bits != 32) return ill_formed("bits per sample is not 32");
      f.is_float = true;
      break;
    case kWavTagExtensible: {
      if (len < 40) return ill_formed("unexpected fmt chunk size");
      const uint8_t* ext = src.take(2);
      if (!ext) return Error{kShortRead};
      if (le16(ext) != 22) return ill_formed("unexpected WAVEFORMATEXTENSIBLE size");
      const uint8_t* rest = src.take(22);
      if (!rest) return Error{kShortRead};
      used += 24;
      // The 22 bytes hold the valid bits at 0, the channel mask at 2 and the sub-format GUID at 6;
      // the mask is not used.
      uint16_t valid_bits = le16(rest);
      if (std::equal(kWavSubtypePcm.begin(), kWavSubtypePcm.end(), rest + 6)) {
        f.is_float = false;
      } else if (std::equal(kWavSubtypeFloat.begin(), kWavSubtypeFloat.end(), rest + 6)) {
        f.is_float = true;
      } else {
        return Error{kUnsupported};
      }
      // Valid bits replace the stated bits, so 24 valid bits in a 4-byte container later give
      // S24In32; a value of 0 keeps the stated bits.
      if (valid_bits > 0) f.bits = valid_bits;
      break;
    }
    default:
      return Error{kUnsupported};
  }
  // The rest of a longer chunk, and the pad byte of an odd-length one.
  if (!src.skip(uint64_t{len} - used + (len & 1))) return Error{kShortRead};
  return f;
}

Result<WavSampleKind> sample_kind(const FmtInfo& f) {
  if (f.is_float) {
    if (f.sample_bytes == 4 && f.bits == 32) return WavSampleKind::F32;
  } else {
    if (f.sample_bytes == 1 && f.bits == 8) return WavSampleKind::U8;
    if (f.sample_bytes == 2 && f.bits == 16) return WavSampleKind::S16;
    if (f.sample_bytes == 3 && f.bits == 24) return WavSampleKind::S24;
    if (f.sample_bytes == 4 && f.bits == 24) return WavSampleKind::S24In32;
    if (f.sample_bytes == 4 && f.bits == 32) return WavSampleKind::S32;
  }
  // Any other combination is unsupported, and a container wider than 4 bytes is reported as too
  // wide.
  return Error{f.sample_bytes <= 4 ? kUnsupported : kTooWide};
}

Result<WavFileAudio> read_wav(WavSource& src, ThreadPool* pool, WavReadOptions options) {
  const uint8_t* p = src.take(4);
  if (!p) return Error{kShortRead};
  if (std::memcmp(p, "RIFF", 4) != 0) return ill_formed("no RIFF tag found");
  if (!src.take(4)) return Error{kShortRead};  // the RIFF size says nothing we rely on
  if (!(p = src.take(4))) return Error{kShortRead};
  if (std::memcmp(p, "WAVE", 4) != 0) return ill_formed("no WAVE tag found");

  std::optional<FmtInfo> fmt;
  uint32_t data_len = 0;
  // Each chunk of odd length carries one pad byte, so a skipped chunk adds len & 1; a second fmt
  // chunk replaces the first.
  for (;;) {
    if (!(p = src.take(8))) return Error{kShortRead};
    const uint32_t len = le32(p + 4);
    if (std::memcmp(p, "fmt ", 4) == 0) {
      Result<FmtInfo> f = read_fmt(src, len);
      if (!f) return Error{f.error()};
      fmt = f.value();
    } else if (std::memcmp(p, "fact", 4) == 0) {
      if (!src.take(4)) return Error{kShortRead};
      if (len > 4 && !src.skip(uint64_t{len} - 4 + (len & 1))) return Error{kShortRead};
    } else if (std::memcmp(p, "data", 4) == 0) {
      if (!fmt) return ill_formed("missing fmt chunk");
      data_len = len;
      break;
    } else if (!src.skip(uint64_t{len} + (len & 1))) {
      return Error{kShortRead};
    }
  }

  const FmtInfo& f = *fmt;
  if (data_len % f.sample_bytes != 0) return ill_formed("data chunk length is not a multiple of sample size");
  const uint64_t samples = data_len / f.sample_bytes;
  if (samples % f.channels != 0) return ill_formed("invalid data chunk length");
  const uint64_t frames = samples / f.channels;

  WavFileAudio out;
  out.audio.rate = f.rate;
  out.bits = f.bits;
  out.is_float = f.is_float;
  // A header-only read returns the rate and format with no channels; a full read sizes the
  // channels even when there are no frames.
  if (options.header_only) return out;
  out.audio.channels.resize(f.channels);
  if (frames == 0) return out;

  Result<WavSampleKind> kind = sample_kind(f);
  if (!kind) return Error{kind.error()};
  const WavDataLayout layout{kind.value(), f.sample_bytes, f.channels, frames};
  const std::size_t frame_bytes = layout.frame_bytes();

  // Never allocate for more data than the source can still deliver.
  if (std::optional<WavDataReader> reader = src.data_reader()) {
    // A data reader implies a known length, so available() holds a value. With 1000 frames
    // declared, 4-byte frames and 3000 bytes left, 750 frames are there: keep_short reads those
    // and reports 250 missing, and otherwise the read fails.
    const uint64_t there = *src.available() / frame_bytes;
    if (frames > there) {
      if (!options.keep_short) return Error{kShortRead};
      out.missing_frames = frames - there;
      if (there == 0) return out;
    }
    const WavDataLayout held{layout.kind, layout.sample_bytes, layout.channels, frames - out.missing_frames};
    // Told apart from a short read by whether `keep` refused.
    std::atomic<bool> given_up{false};
    KeepReading keep;
    if (options.keep)
      keep = [&] {
        if (options.keep()) return true;
        given_up = true;
        return false;
      };
    if (!read_wav_samples(held, *reader, out.audio.channels, pool, options.block_peaks ? &out.block_peaks : nullptr,
                          keep))
      return Error{given_up ? std::string(kReadGivenUp) : kShortRead};
    return out;
  }
  // A source of unknown length grows the channels as its data arrives.
  const std::size_t per_block = std::max<std::size_t>(1, WavSource::kMaxTake / frame_bytes);
  for (uint64_t done = 0; done < frames;) {
    if (options.keep && !options.keep()) return Error{std::string(kReadGivenUp)};
    std::size_t n = static_cast<std::size_t>(std::min<uint64_t>(per_block, frames - done));
    if (!(p = src.take(n * frame_bytes))) return Error{kShortRead};
    // Each channel is picked out of the interleaved block and appended to its own buffer.
    for (size_t c = 0; c < out.audio.channels.size(); ++c)
      append_wav_channel(layout.kind, p, n, f.sample_bytes, f.channels, c, out.audio.channels.write(c));
    done += n;
  }
  return out;
}

}  // namespace

Result<WavAudio> read_wav_bytes(std::span<const uint8_t> bytes, ThreadPool* pool, const KeepReading& keep) {
  MemorySource src(bytes);
  Result<WavFileAudio> r = read_wav(src, pool, {.keep = keep});
  if (!r) return Error{r.error()};
  return std::move(r.value().audio);
}

Result<WavFileAudio> read_wav_file(const std::string& path, ThreadPool* pool, WavReadOptions options) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Error{system_error_text(errno)};
  return read_wav_fd(fd, pool, options);
}

Result<WavFileAudio> read_wav_fd(int fd, ThreadPool* pool, WavReadOptions options) {
  // src owns fd from here and closes it on return, whether the read succeeds or fails.
  FileSource src(fd);
  return read_wav(src, pool, options);
}

}  // namespace korvane
