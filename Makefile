# make run   – installs what is missing, builds and starts Korvane (FILE=song.wav opens a file)
# make test  – installs what is missing, builds with sanitizers and runs every test
# make bench – builds optimised and runs the benchmarks, ending with "ratio <what> <value>" lines
JOBS ?= $(shell nproc)
FILE ?=

.PHONY: deps run test bench build clean

deps:
	@scripts/install-deps

build/release/build.ninja:
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVANE_TESTS=OFF -DKORVANE_BENCH=ON

build: deps build/release/build.ninja
	cmake --build build/release -j $(JOBS)

run: build
	./build/release/src/main/korvane $(FILE)

build/test/build.ninja:
	cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DKORVANE_SANITIZE=ON

test: deps build/test/build.ninja
	cmake --build build/test -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir build/test --output-on-failure -j $(JOBS)

bench: build
	scripts/run-bench build/release/bench

clean:
	rm -rf build
