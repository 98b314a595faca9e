# The front door: make run | test | bench | fuzz | asan | windows | windows-test. Each installs
# what it needs first.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all build run test bench fuzz asan windows windows-test clean

all: build

build:
	@tools/deps.sh build
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@tools/deps.sh run
	@tools/run.sh $(BUILD)

test: build
	@tools/deps.sh test package
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# `make install` puts the program, its menu entry, icon and AppStream data under PREFIX
# (DESTDIR stages them elsewhere); `make package` leaves a Debian package in $(BUILD)/.
PREFIX ?= /usr/local
.PHONY: install package

install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --strip --prefix "$(PREFIX)"

package: build
	@tools/deps.sh package
	@cmake --build $(BUILD) --target package

# The whole suite under AddressSanitizer, UndefinedBehaviorSanitizer and LeakSanitizer: any
# report fails the run. GCC, the compiler Qt itself was built with.
ASAN_BUILD ?= build-asan
SANITIZE = -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
export ASAN_OPTIONS = halt_on_error=1:detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1:suppressions=$(CURDIR)/tools/asan.supp
export UBSAN_OPTIONS = halt_on_error=1:print_stacktrace=1

asan:
	@tools/deps.sh build test package
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_CXX_FLAGS="$(SANITIZE)" -DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE)" >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

# libFuzzer targets (clang, with AddressSanitizer and UndefinedBehaviorSanitizer), each run for
# FUZZ_TIME seconds from its committed seeds; new finds go to $(FUZZ_BUILD)/corpus, crashing
# inputs to $(FUZZ_BUILD)/crashes. A crash or a failed check fails the target.
FUZZ_BUILD ?= build-fuzz
FUZZ_TIME ?= 60
FUZZ_TARGETS = outline_fuzz paste_fuzz stream_roundtrip_fuzz
FUZZ_FLAGS = -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer

fuzz:
	@tools/deps.sh build fuzz
	@cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++-14 \
		-DLISTTREE_FUZZ=ON -DLISTTREE_TESTS=OFF -DCMAKE_CXX_FLAGS="$(FUZZ_FLAGS)" >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@mkdir -p $(FUZZ_BUILD)/crashes
	@for target in $(FUZZ_TARGETS); do \
		mkdir -p $(FUZZ_BUILD)/corpus/$$target; \
		echo "fuzzing $$target for $(FUZZ_TIME) s"; \
		LSAN_OPTIONS=suppressions=$(CURDIR)/fuzz/lsan.supp $(FUZZ_BUILD)/fuzz/$$target -max_total_time=$(FUZZ_TIME) -print_final_stats=1 \
			-artifact_prefix=$(FUZZ_BUILD)/crashes/$$target- \
			$(FUZZ_BUILD)/corpus/$$target fuzz/corpus/$$target 2>$(FUZZ_BUILD)/$$target.log \
			|| { tail -n 60 $(FUZZ_BUILD)/$$target.log; exit 1; }; \
		grep -E "^stat::number_of_executed_units|^Done" $(FUZZ_BUILD)/$$target.log; \
	done

# Release build of the benchmarks in $(BUILD)/bench; the table goes to stdout and
# $(BUILD)/bench/table.md, the plot to $(BUILD)/bench/scaling.png.
# LISTTREE_BENCH_HUGE=1 adds the 16M-line runs; BENCH_ARGS passes options (e.g. a filter).
bench:
	@tools/deps.sh build bench
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DLISTTREE_BENCH=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target listtree_bench
	@cd $(BUILD)/bench && ./listtree_bench $(BENCH_ARGS) | tee run.txt && sed -n '/^Fresh memory\|^| figure/,$$p' run.txt >table.md
	@cd $(BUILD)/bench && gnuplot $(CURDIR)/bench/scaling.gp && echo "plot: $(BUILD)/bench/scaling.png"

# Windows (x86-64), cross-compiled with MinGW-w64 against Qt for Windows (tools/windows.sh says
# where that Qt comes from): build-windows/listtree-win64.zip. windows-test runs every test
# program under Wine, then the program itself on Xvfb, and saves build-windows/screenshot.png.
windows:
	@tools/deps.sh build windows
	@JOBS=$(JOBS) tools/windows.sh build

windows-test: windows
	@JOBS=$(JOBS) tools/windows.sh test

clean:
	rm -rf $(BUILD) build-*
