# Entry points: `make test` (everything CI runs), `make demo`, `make bench`, `make fuzz`.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
CMAKE_FLAGS ?=
VENV := .venv
PY := $(VENV)/bin/python

.PHONY: deps build build-tests build-asan core test test-cpp test-asan test-python demo bench fuzz format clean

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

build-asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVORN_WERROR=ON -DVORN_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target vorn_tests

test-cpp: build-tests
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure

test-asan: build-asan
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD) -j $(JOBS) --output-on-failure

test-python: core
	$(PIP_INSTALL) </dev/null
	scripts/run-pytest $(PY)

test: test-cpp test-asan test-python

demo: core
	$(PIP_INSTALL) </dev/null
	$(PY) scripts/demo.py

bench: build
	$(PY) bench/run.py --build $(BUILD)

fuzz: deps
	VORN_FUZZ_DEPS=1 scripts/install-deps
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_FUZZ=ON -DVORN_TESTS=OFF \
	  -DCMAKE_CXX_COMPILER=clang++-19 -DCMAKE_C_COMPILER=clang-19
	cmake --build build-fuzz -j $(JOBS)

# Formats the tracked C++ sources with .clang-format (clang-format or clang-format-19 on PATH).
CLANG_FORMAT ?= $(shell command -v clang-format || command -v clang-format-19)
format:
	@test -n "$(CLANG_FORMAT)" || { echo "clang-format is not installed (apt-get install clang-format)"; exit 1; }
	git ls-files '*.cpp' '*.hpp' '*.h' '*.cc' | xargs $(CLANG_FORMAT) -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-fuzz
