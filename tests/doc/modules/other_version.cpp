// A module built as another version of the program.
extern "C" __attribute__((visibility("default"))) const char* korvane_module_version() { return "0.9.0"; }
extern "C" __attribute__((visibility("default"))) int korvane_test_entry() { return 9; }
