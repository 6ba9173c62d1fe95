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
FUZZ := build/fuzz
# Seconds each fuzzer runs under `make fuzz-run`.
FUZZ_TIME ?= 60
BENCH := build/bench
BENCH_ARGS ?=

.PHONY: deps run build test test-debug test-asan test-tsan test-hostile fuzz fuzz-run install clean format bench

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
	# TSan's stack depot holds at most 65,536 frames, less than the 100,000-level chains need,
	# and less than the 10,000-level chain of the scale-out test (several frames a level).
	TSAN_OPTIONS="suppressions=$(CURDIR)/tests/tsan.supp halt_on_error=1 second_deadlock_stack=1" \
	  ctest --test-dir $(TSAN) --output-on-failure -j $(JOBS) -E 'HundredThousand|WithTheChainWhole'

# The large hostile cases: a 100,000-level chain (scanned, then read back from its
# document), a hundred scans of a changing tree, descriptor limits on a wide forest,
# bind-mount loops, and large documents (1 GB, 10^8 nested brackets, a million-level chain).
test-hostile: deps
	@$(CMAKE) -S . -B $(DEBUG) -DCMAKE_BUILD_TYPE=Debug -DVORN_WERROR=ON >/dev/null
	$(CMAKE) --build $(DEBUG) -j $(JOBS)
	tests/hostile/run.sh $(DEBUG)

# libFuzzer targets for the JSON reader, the ncdu export reader and the command-line parser
# (clang, ASan, UBSan).
fuzz:
	@scripts/install-fuzz-deps
	@$(CMAKE) -S . -B $(FUZZ) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
	  -DVORN_FUZZ=ON -DVORN_TESTS=OFF -DVORN_WERROR=ON >/dev/null
	$(CMAKE) --build $(FUZZ) -j $(JOBS) --target json_fuzz ncdu_fuzz args_fuzz

# Runs each fuzzer for FUZZ_TIME seconds on a scratch copy of the seed corpus.
fuzz-run: fuzz
	mkdir -p $(FUZZ)/corpus/json $(FUZZ)/corpus/ncdu $(FUZZ)/corpus/args
	$(FUZZ)/json_fuzz -max_total_time=$(FUZZ_TIME) -max_len=16384 -dict=tests/fuzz/json.dict \
	  -artifact_prefix=$(FUZZ)/json- $(FUZZ)/corpus/json tests/fuzz/corpus/json
	$(FUZZ)/ncdu_fuzz -max_total_time=$(FUZZ_TIME) -max_len=16384 -dict=tests/fuzz/ncdu.dict \
	  -artifact_prefix=$(FUZZ)/ncdu- $(FUZZ)/corpus/ncdu tests/fuzz/corpus/ncdu
	$(FUZZ)/args_fuzz -max_total_time=$(FUZZ_TIME) -max_len=512 \
	  -artifact_prefix=$(FUZZ)/args- $(FUZZ)/corpus/args tests/fuzz/corpus/args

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
