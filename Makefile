# The two commands a newcomer needs; each installs what is missing first, and only what it needs: `make run`
# the Linux compilers, CMake and Duktape, `make test` also GoogleTest, mingw-w64, wine and Xvfb.
PRESETS := linux linux-asan win32

.PHONY: deps test-deps run test build-% test-% dist bench bench-win32 fuzz fuzz-deps build-fuzz fuzz-smoke clean

deps:
	scripts/install-deps

test-deps:
	scripts/install-deps test

build-%: test-deps
	cmake --preset $* >/dev/null
	cmake --build --preset $*

test-%: build-%
	ctest --preset $*

# A build folder already configured with its tests keeps them, so that a later ctest still finds them; a fresh
# one is configured without, so that `make run` and `make dist` need no GoogleTest.
tests_kept = $(if $(shell grep -s '^QUILLET_TESTS:BOOL=ON$$' build/$(1)/CMakeCache.txt),ON,OFF)

# Only the plug-in, its engine library and the host: no tests, so no GoogleTest or corpora needed.
run: deps
	cmake --preset linux -DQUILLET_TESTS=$(call tests_kept,linux) >/dev/null
	cmake --build --preset linux --target quillet-host
	build/linux/bin/quillet-host examples/demo.script

test: $(addprefix test-,$(PRESETS)) fuzz-smoke

# libFuzzer targets in a clang build of their own; `make fuzz` runs each for FUZZ_SECONDS, `make test` for a
# few seconds each. Seeds come from JSONTestSuite and the benchmark corpora in tests/data/.
FUZZ_SECONDS ?= 60
FUZZ_SMOKE_SECONDS ?= 5
FUZZ_BUILD := build/fuzz

fuzz-deps:
	scripts/install-deps fuzz

build-fuzz: fuzz-deps
	CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ_BUILD) -DQUILLET_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(FUZZ_BUILD) -j2 --target fuzzers

fuzz: build-fuzz
	fuzz/run-fuzzers $(FUZZ_BUILD) $(FUZZ_SECONDS)

fuzz-smoke: build-fuzz
	FUZZ_DETECT_LEAKS=0 fuzz/run-fuzzers $(FUZZ_BUILD) $(FUZZ_SMOKE_SECONDS)

clean:
	rm -rf build

# The release: dist/quillet-<version>-win32.zip and dist/SHA256SUMS, the same bytes from the same commit
# (scripts/check-reproducible builds it twice from clean clones and compares). Needs no GoogleTest.
dist:
	scripts/install-deps dist
	cmake --preset win32 -DQUILLET_TESTS=$(call tests_kept,win32) >/dev/null
	cmake --build --preset win32 --target dist
	rm -rf dist
	cp -r build/win32/dist dist

# Installs the peer libraries, builds the optimised preset and runs every benchmark; the run ends with the
# ratio table (see bench/README.md).
bench:
	scripts/install-deps bench
	cmake --preset linux >/dev/null
	cmake --build --preset linux --target quillet_bench
	build/linux/bin/quillet_bench

# The 32-bit Windows build against the Linux build on this machine: the shared benchmark program of both
# presets, the win32 one under wine, in turns; ends with `ratio win32/<benchmark>/linux` lines (bench/README.md).
bench-win32: deps
	cmake --preset linux >/dev/null
	cmake --build --preset linux --target quillet_cross_bench quillet_host_peaks
	cmake --preset win32 >/dev/null
	cmake --build --preset win32 --target quillet_cross_bench quillet_host_peaks
	scripts/bench-win32
