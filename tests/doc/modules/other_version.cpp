// A module built as another version of the program.
namespace {
__attribute__((used)) constexpr char kMark[] = "KORVANE_VERSION_MARK:0.9.0";
}
extern "C" __attribute__((visibility("default"))) const char* korvane_module_version() { return kMark + 21; }
extern "C" __attribute__((visibility("default"))) int korvane_test_entry() { return 9; }
