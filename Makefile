# Front door: `make run` and `make test` set up, build and run from a fresh Debian machine.
PREFIX ?= /usr/local
DESTDIR ?=
ARGS ?=
JOBS ?= $(shell nproc)
CMAKE ?= cmake

RELEASE := build/release
DEBUG := build/debug
ASAN := build/asan
TSAN := build/tsan
BENCH := build/bench
BENCH_ARGS ?=

.PHONY: deps run build test test-debug test-asan test-tsan install clean format bench

deps:
	@scripts/install-deps

build: deps
	@$(CMAKE) -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DVORN_TESTS=OFF -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	$(CMAKE) --build $(RELEASE) -j $(JOBS)

run: build
	$(RELEASE)/vorn $(ARGS)

test-debug: deps
	@$(CMAKE) -S . -B $(DEBUG) -DCMAKE_BUILD_TYPE=Debug -DVORN_WERROR=ON >/dev/null
	$(CMAKE) --build $(DEBUG) -j $(JOBS)
	ctest --test-dir $(DEBUG) --output-on-failure -j $(JOBS)

test-asan: deps
	@$(CMAKE) -S . -B $(ASAN) -DCMAKE_BUILD_TYPE=Debug -DVORN_WERROR=ON -DVORN_SANITIZE=address,undefined >/dev/null
	$(CMAKE) --build $(ASAN) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 ctest --test-dir $(ASAN) --output-on-failure -j $(JOBS)

test-tsan: deps
	@$(CMAKE) -S . -B $(TSAN) -DCMAKE_BUILD_TYPE=Debug -DVORN_WERROR=ON -DVORN_SANITIZE=thread >/dev/null
	$(CMAKE) --build $(TSAN) -j $(JOBS)
	ctest --test-dir $(TSAN) --output-on-failure -j $(JOBS)

test: test-debug test-asan

# Micro-benchmarks of the passes (Google Benchmark); bench/run.sh compares whole runs.
bench: deps
	@scripts/install-bench-deps
	@$(CMAKE) -S . -B $(BENCH) -DCMAKE_BUILD_TYPE=Release -DVORN_TESTS=OFF -DVORN_BENCH=ON >/dev/null
	$(CMAKE) --build $(BENCH) -j $(JOBS)
	$(BENCH)/vorn_micro_bench $(BENCH_ARGS)

install: build
	DESTDIR="$(DESTDIR)" $(CMAKE) --install $(RELEASE) --prefix "$(PREFIX)"

clean:
	rm -rf build

format:
	@scripts/format.sh
