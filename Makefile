# The two commands of the README, plus the benchmarks and the pictures.
# Each target first installs the Debian packages that are missing.

BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
GEN        := -G Ninja

.PHONY: all deps build run test test-plain test-asan test-fuzz bench pictures package clean

all: build

deps:
	@tools/deps.sh

build: deps
	@cmake -S . -B $(BUILD) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD)

run: build
	@$(BUILD)/vellox

# The whole suite, plain and under AddressSanitizer + UndefinedBehaviorSanitizer,
# then the fuzz targets for a bounded time each. A test that fails is run once
# more before the suite fails: the end-to-end scripts and the real-clock tests
# of the simulated unit drive real terminals, X servers and timers, which a
# machine loaded by other work can hold up now and then; a fault fails both.
test: deps
	@$(MAKE) --no-print-directory test-plain
	@$(MAKE) --no-print-directory test-asan
	@$(MAKE) --no-print-directory test-fuzz

test-plain: build
	@cd $(BUILD) && ctest --output-on-failure -j4 --timeout 600 --repeat until-pass:2

test-asan:
	@cmake -S . -B $(ASAN_BUILD) $(GEN) -DCMAKE_BUILD_TYPE=Debug -DVELLOX_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN_BUILD)
	@cd $(ASAN_BUILD) && ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --output-on-failure -j4 --timeout 900 --repeat until-pass:2

test-fuzz:
	@CXX=clang++ cmake -S . -B $(FUZZ_BUILD) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLOX_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) --target fuzzers
	@tests/fuzz/run.sh $(FUZZ_BUILD)

bench: build
	@cmake --build $(BUILD) --target benches
	@bench/run.sh $(BUILD)

pictures: build
	@tools/pictures.sh $(BUILD)

# A .deb of the program, its manual page and its desktop entry and icon,
# in $(BUILD) (vellox_VERSION_ARCH.deb).
package: build
	@cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD)
