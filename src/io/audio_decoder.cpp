/*
 * Decoding runs through an entry point looked up in a separately loaded decoder module; a failed
 * lookup or an empty answer becomes an error.
 */
#include "io/audio_decoder.h"

#include "doc/program_module.h"
#include "io/decoder_module.h"

namespace korvane {

Result<DecodedAudio> decode_audio_file(const std::string& path, const KeepReading& keep) {
  // Looked up once per process; a failed lookup stays.
  static const ModuleSymbol entry = module_symbol(kDecoderModule, kDecoderEntry);
  if (!entry.address) return Error{"The audio decoder could not be loaded: " + entry.error};
  std::optional<Result<DecodedAudio>> out;
  reinterpret_cast<DecoderEntry>(entry.address)(path, keep, out);
  if (!out) return Error{"The audio decoder gave no answer"};
  return std::move(*out);
}

}  // namespace korvane
