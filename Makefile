# SPDX-License-Identifier: GPL-3.0-or-later
# The two commands of the README, plus the benchmarks and the pictures.
# Each target first installs the Debian packages that are missing for its
# purpose (tools/deps.sh): make run what building and running the program
# needs, and it builds the program alone; make test adds the test tools.

BUILD      ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
GEN        := -G Ninja
# WERROR=ON: every warning is an error (.ci/run). STRICT=1: a test that passed
# only on its second run fails the suite (.ci/run).
WERROR     ?= OFF
STRICT     ?= 0
export STRICT

.PHONY: all deps build program run test test-plain test-asan test-fuzz bench pictures package clean

all: build

deps:
	@tools/deps.sh test

# Everything the tests need: the program, the tests and their machinery.
build: deps
	@cmake -S . -B $(BUILD) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLOX_WERROR=$(WERROR) -DVELLOX_TESTS=ON >/dev/null
	@cmake --build $(BUILD)

# The program alone (with the tests too when a make test configured them
# before: only the program is built here either way).
program:
	@tools/deps.sh run
	@cmake -S . -B $(BUILD) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLOX_WERROR=$(WERROR) >/dev/null
	@cmake --build $(BUILD) --target vellox

run: program
	@$(BUILD)/vellox

# The whole suite, plain and under AddressSanitizer + UndefinedBehaviorSanitizer,
# then the fuzz targets for a bounded time each. The suite runs once, then
# the tests that failed run once more (tests/run.sh): a fault fails both runs.
# One that passes only on its second run (the end-to-end scripts and the
# real-clock tests of the simulated unit drive real terminals, X servers and
# timers, which a machine loaded by other work holds up) is a fault of the
# test or of the program: it is named at the end of the stage and at the end
# of make test, listed in BUILD/secondrun.txt, and fails the suite with STRICT=1.
test: deps
	@$(MAKE) --no-print-directory test-plain
	@$(MAKE) --no-print-directory test-asan
	@$(MAKE) --no-print-directory test-fuzz
	@for f in $(BUILD)/secondrun.txt $(ASAN_BUILD)/secondrun.txt; do \
	  if [ -s "$$f" ]; then echo "make test: passed only on their second run ($$f):"; sed 's/^/    /' "$$f"; fi; \
	done

test-plain: build
	@tests/run.sh $(BUILD) 600

test-asan: deps
	@cmake -S . -B $(ASAN_BUILD) $(GEN) -DCMAKE_BUILD_TYPE=Debug -DVELLOX_SANITIZE=ON -DVELLOX_WERROR=$(WERROR) -DVELLOX_TESTS=ON >/dev/null
	@cmake --build $(ASAN_BUILD)
	@ASAN_OPTIONS=halt_on_error=1:detect_leaks=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  tests/run.sh $(ASAN_BUILD) 900

test-fuzz: deps
	@CXX=clang++ cmake -S . -B $(FUZZ_BUILD) $(GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELLOX_FUZZ=ON -DVELLOX_WERROR=$(WERROR) >/dev/null
	@cmake --build $(FUZZ_BUILD) --target fuzzers
	@tests/fuzz/run.sh $(FUZZ_BUILD)

bench: build
	@tools/deps.sh bench
	@cmake -S . -B $(BUILD) $(GEN) -DVELLOX_BENCH=ON >/dev/null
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
