// A module that says no version (built before modules carried one).
extern "C" __attribute__((visibility("default"))) int korvane_test_entry() { return 0; }
