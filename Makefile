# Thin wrapper over CMake: `make test` and `make bench` do all the set-up on a fresh machine.
BUILD ?= build
JOBS ?= $(shell nproc)
CORRAX_WERROR ?= OFF
CMAKE_FLAGS ?=
# the workload of `make bench`: about 40 seconds and 3.7 GB on the development machine;
# override it as make bench BENCH_ARGS="..."
BENCH_ARGS ?= --facts 10 --rules 400000 --samples 3 --report 40000

.PHONY: deps configure build test bench clean

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCORRAX_WERROR=$(CORRAX_WERROR) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

bench: build
	@$(BUILD)/bin/taxoprobe $(BENCH_ARGS)

# The Python module, built for Debian's /usr/bin/python3 (CORRAX_PYTHON_EXECUTABLE) and
# installed into that Python's site directory.
.PHONY: python-install
python-install: configure
	@cmake --build $(BUILD) -j $(JOBS) --target corrax_python
	@cmake --install $(BUILD) --component python

clean:
	rm -rf $(BUILD)

# The whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer, in its own
# build dir.
.PHONY: asan
asan:
	@UBSAN_OPTIONS=print_stacktrace=1 $(MAKE) --no-print-directory test BUILD=build-asan \
	  CMAKE_FLAGS="-DCORRAX_SANITIZE=ON -DCORRAX_BENCH=OFF $(CMAKE_FLAGS)"

# The tests of engines on several threads under ThreadSanitizer, in their own build dir.
.PHONY: tsan
tsan:
	@$(MAKE) --no-print-directory configure BUILD=build-tsan \
	  CMAKE_FLAGS="-DCORRAX_TSAN=ON -DCORRAX_BENCH=OFF $(CMAKE_FLAGS)"
	@cmake --build build-tsan -j $(JOBS) --target engine_test
	@TSAN_OPTIONS=halt_on_error=1 build-tsan/bin/engine_test --gtest_filter='Engine.EnginesOnThreads*'

# Performance instruments: micro-benchmarks of the hot paths, instructions per iteration
# under callgrind, a plot of rule and fact time against facts told, and an A/B comparison
# with another revision (BASE=<revision>, built in its own git worktree under $(BUILD)) or
# with any program that takes taxoprobe's options (BASE=<path of the program>),
# tools/compare's options in COMPARE_FLAGS and the workload in COMPARE_ARGS.
.PHONY: microbench instructions plot compare
microbench: build
	@$(BUILD)/bin/microbench

instructions: build
	@tools/instructions $(BUILD)/bin/taxoprobe

plot: build
	@TAXOPROBE=$(BUILD)/bin/taxoprobe tools/plot $(BUILD)/taxoprobe.png

BASE ?=
COMPARE_FLAGS ?=
COMPARE_ARGS ?=
compare: build
	@[ -n "$(BASE)" ] || { echo "make compare: name the base, BASE=<revision> or BASE=<program>" >&2; exit 1; }
	@if [ -f "$(BASE)" ] && [ -x "$(BASE)" ]; then \
	  base=$(BASE); \
	else \
	  rev=$$(git rev-parse --verify --quiet "$(BASE)^{commit}") || \
	    { echo "make compare: no revision $(BASE)" >&2; exit 1; }; \
	  src=$(BUILD)/compare-base/src; \
	  git worktree prune; \
	  [ -d $$src ] || git worktree add --quiet --detach $$src $$rev || exit 1; \
	  git -C $$src checkout --quiet --detach $$rev || exit 1; \
	  cmake -S $$src -B $(BUILD)/compare-base/build -G Ninja -DCORRAX_BENCH=OFF >/dev/null && \
	    cmake --build $(BUILD)/compare-base/build -j $(JOBS) --target taxoprobe >/dev/null || exit 1; \
	  base=$(BUILD)/compare-base/build/bin/taxoprobe; \
	fi; \
	tools/compare $(COMPARE_FLAGS) $$base $(BUILD)/bin/taxoprobe $(COMPARE_ARGS)

# libFuzzer targets, built with clang in their own build dir, each run for FUZZ_SECONDS.
FUZZ_SECONDS ?= 60
.PHONY: fuzz
fuzz: deps
	@cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCORRAX_FUZZ=ON \
	  -DCORRAX_BENCH=OFF $(CMAKE_FLAGS) >/dev/null
	@cmake --build build-fuzz -j $(JOBS) --target fuzzers
	@fuzz/run build-fuzz/bin $(FUZZ_SECONDS)

# clang-format over every C++ source in the repository: `format` applies .clang-format,
# `format-check` fails on any drift (CI runs it).
SOURCES = $(shell git ls-files '*.cpp' '*.h')
.PHONY: format format-check
format: deps
	@clang-format -i $(SOURCES)

format-check: deps
	@clang-format --dry-run --Werror $(SOURCES)
