# make run   – installs what is missing, builds and starts Korvane (FILE=song.wav opens a file)
# make test  – installs what is missing, builds with sanitizers and runs every test, then
#              runs the unit tests again on the optimised build without sanitizers, and there
#              the window under a memory limit (the sanitizers reserve too much address space)
#              and what Undo, Redo and a drag cost the window on an hour (figures of that build)
# make bench – builds the benchmarks optimised in build/bench and runs them, ending with "ratio <what> <value>" lines
# make fuzz  – runs every fuzz target for FUZZ_SECONDS seconds
JOBS ?= $(shell nproc)
FILE ?=

.PHONY: deps run test bench build fuzz clean

deps:
	@scripts/install-deps

# The program alone: a first `make run` builds no test or benchmark program.
build: deps
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVANE_TESTS=OFF -DKORVANE_BENCH=OFF
	cmake --build build/release -j $(JOBS)

run: build
	./build/release/src/main/korvane $(FILE)

# Both test builds are configured on every run so that an older build folder
# picks up the options (warnings as errors) too.
test: deps
	cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
	  -DKORVANE_SANITIZE=ON -DKORVANE_WERROR=ON
	cmake --build build/test -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir build/test --output-on-failure -j $(JOBS)
	cmake -S . -B build/test-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVANE_WERROR=ON \
	  -DKORVANE_INTEGRATION_TESTS=OFF -DKORVANE_LOW_MEMORY_WINDOW_TEST=ON -DKORVANE_EDIT_COST_WINDOW_TEST=ON
	cmake --build build/test-release -j $(JOBS) --target korvane_unit_tests test_window_low_memory \
	  test_window_edit_cost
	ctest --test-dir build/test-release --output-on-failure -j $(JOBS)

bench: deps
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVANE_TESTS=OFF -DKORVANE_BENCH=ON
	cmake --build build/bench -j $(JOBS)
	scripts/run-bench build/bench/bench

# Fuzz targets (tests/fuzz/fuzz_*.cpp) under clang's libFuzzer, FUZZ_SECONDS each.
FUZZ_SECONDS ?= 300
fuzz:
	@scripts/install-deps scripts/deps/extra/fuzz.txt
	cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DKORVANE_TESTS=OFF -DKORVANE_FUZZ=ON
	cmake --build build/fuzz -j $(JOBS)
	scripts/run-fuzz build/fuzz/tests/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build
