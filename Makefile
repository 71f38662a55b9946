# Thin driver over CMake.  `make demo` and `make test` are the quick start.
BUILD    ?= build
JOBS     ?= $(shell nproc 2>/dev/null || echo 4)
SANITIZE ?= OFF
CMAKE_FLAGS ?=

.PHONY: all build configure test peers demo demo-print bench fuzz clean asan

all: build

configure:
	cmake -S . -B $(BUILD) -DSANITIZE=$(SANITIZE) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Installs the independent test peers (pydicom, gdcm tools, dcmjs-dimse)
# where they are missing, then builds and runs every test through CTest.
test: peers build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

peers:
	sh tools/install-test-peers.sh

# The same tests under AddressSanitizer and UndefinedBehaviorSanitizer.
asan:
	$(MAKE) test BUILD=build-asan SANITIZE=ON

# Runs the worklist server on a sample worklist; installs the test peers
# whose commands it prints for querying it.
demo: peers build
	sh tools/demo.sh $(BUILD)

# Prints a generated Stored Print film on the test print SCP and writes
# what it received as graymaps under $(BUILD)/demo-print/.
demo-print: peers build
	sh tools/demo-print.sh $(BUILD)

bench:
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_BENCH=ON -DBUILD_TESTS=OFF
	cmake --build build-bench -j $(JOBS)
	sh tools/run-bench.sh build-bench

FUZZ_SECONDS ?= 180
fuzz:
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -DBUILD_FUZZ=ON -DBUILD_TESTS=OFF
	cmake --build build-fuzz -j $(JOBS)
	sh tools/run-fuzz.sh build-fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build build-asan build-bench build-fuzz
