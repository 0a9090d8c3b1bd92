# Entry points: `make test` (everything CI runs), `make demo`, `make bench`, `make fuzz`.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
CMAKE_FLAGS ?=
VENV := .venv
PY := $(VENV)/bin/python

.PHONY: deps build build-tests build-asan build-tsan core test test-cpp test-asan test-tsan test-fuzz test-python demo wheel bench fuzz format clean

deps:
	@scripts/install-deps

CONFIGURE = cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_WERROR=ON $(CMAKE_FLAGS)
# The built core that the Python module links instead of compiling it again.
CORE_LIBRARY = $(abspath $(BUILD))/vorn_validation/libvorn_validation.a
PIP_INSTALL = $(PY) -m pip install -q --disable-pip-version-check --no-build-isolation \
  -C cmake.define.VORN_CORE_LIBRARY=$(CORE_LIBRARY) -C build-dir=$(BUILD)/python .

# Everything: the library, the tests and the bench tools.
build: deps
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS)

# What the tests need; `make test` builds no bench tool or fuzz target.
build-tests: deps
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS) --target vorn_tests

core: deps
	$(CONFIGURE)
	cmake --build $(BUILD) -j $(JOBS) --target vorn_validation

# The sanitizer builds use clang: it compiles them in about half the time of g++, and its libFuzzer
# lets the one ASan+UBSan build serve both the tests and the fuzz targets. Line tables (-g1) are all
# that a sanitizer report needs.
CLANG_CONFIGURE = -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1 \
  -DCMAKE_CXX_COMPILER=clang++-19 -DCMAKE_C_COMPILER=clang-19 -DVORN_WERROR=ON
FUZZ_TARGETS = $(notdir $(basename $(wildcard fuzz/*_fuzz.cpp)))
# libFuzzer runs every seed before it looks at the clock, so any time runs each target over its
# whole seed corpus (the seeded targets take 1-2 s for it in this build); the rest of the 15 s
# derive some 500 inputs (the targets that load whole files) to some 300,000 (jpeg2000_fuzz).
FUZZ_SMOKE_SECONDS ?= 15

build-asan: deps
	cmake -S . -B $(ASAN_BUILD) $(CLANG_CONFIGURE) -DVORN_SANITIZE=ON -DVORN_FUZZ=ON $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target vorn_tests $(FUZZ_TARGETS)

# ThreadSanitizer: the library and the tests of concurrent use that tests/CMakeLists.txt names.
build-tsan: deps
	cmake -S . -B $(TSAN_BUILD) $(CLANG_CONFIGURE) -DVORN_TSAN=ON $(CMAKE_FLAGS)
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target vorn_tests

# Each ctest test is one GoogleTest suite (cmake/SuiteTests.cmake); the slowest tests are listed.
test-cpp: build-tests
	rm -rf $(BUILD)/tests/results
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure
	@scripts/slowest-tests $(BUILD)/tests/results

# 16 MB of stack: unoptimised clang frames with their redzones are so large that the 256 levels of
# nested forms the content executor allows overflow 8 MB (the optimised build runs them in 8 MB).
test-asan: build-asan
	rm -rf $(ASAN_BUILD)/tests/results
	ulimit -s 16384 && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD) -j $(JOBS) --output-on-failure
	@scripts/slowest-tests $(ASAN_BUILD)/tests/results

test-tsan: build-tsan
	rm -rf $(TSAN_BUILD)/tests/results
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ctest --test-dir $(TSAN_BUILD) -j $(JOBS) --output-on-failure
	@scripts/slowest-tests $(TSAN_BUILD)/tests/results

# A short run of every fuzz target from fixed seeds (scripts/fuzz-smoke), $(JOBS) at a time.
test-fuzz: build-asan
	scripts/fuzz-smoke $(ASAN_BUILD)/fuzz $(FUZZ_SMOKE_SECONDS) $(JOBS) $(FUZZ_TARGETS)

test-python: core
	$(PIP_INSTALL) </dev/null
	scripts/run-pytest $(PY)

test: test-cpp test-asan test-fuzz test-tsan test-python

demo: core
	$(PIP_INSTALL) </dev/null
	$(PY) scripts/demo.py

# A wheel in dist/ that links the core of $(BUILD): `pip install dist/vorn-*.whl` puts the package
# into any environment of the same Python without compiling anything again.
wheel: core
	$(PY) -m pip wheel -q --disable-pip-version-check --no-build-isolation --no-deps \
	  -C cmake.define.VORN_CORE_LIBRARY=$(CORE_LIBRARY) -C build-dir=$(BUILD)/python -w dist . </dev/null

bench: build
	$(PY) bench/run.py --build $(BUILD)

fuzz: deps
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_FUZZ=ON -DVORN_TESTS=OFF \
	  -DCMAKE_CXX_COMPILER=clang++-19 -DCMAKE_C_COMPILER=clang-19 $(CMAKE_FLAGS)
	cmake --build build-fuzz -j $(JOBS)

# Formats the tracked C++ sources with .clang-format (clang-format or clang-format-19 on PATH).
CLANG_FORMAT ?= $(shell command -v clang-format || command -v clang-format-19)
format:
	@test -n "$(CLANG_FORMAT)" || { echo "clang-format is not installed (apt-get install clang-format)"; exit 1; }
	git ls-files '*.cpp' '*.hpp' '*.h' '*.cc' | xargs $(CLANG_FORMAT) -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) build-fuzz
