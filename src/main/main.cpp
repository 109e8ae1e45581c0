// Program entry. The window comes later; for now the entry creates the first
// document and says what it holds.
#include <cstdio>
#include <exception>

#include "doc/sample_doc.h"

int main(int argc, char** argv) {
  try {
    korvane::SampleDoc doc = korvane::new_sample_doc();
    std::printf("Korvane: \"%s\", %zu channels, %u Hz, %.0f BPM\n", doc.title.c_str(), doc.channels.size(), doc.rate,
                doc.tempo);
    if (argc > 1) std::printf("Opening files is not available yet: %s\n", argv[1]);
    std::printf("The window is not there yet.\n");
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Error: %s\n", e.what());
    return 1;
  }
}
