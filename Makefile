# The front door: make run | test | bench | fuzz | asan. Each installs what it needs first.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all build run test bench fuzz asan clean

all: build

build:
	@tools/deps.sh build
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@tools/deps.sh run
	@tools/run.sh $(BUILD)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Release build of the benchmarks in $(BUILD)/bench; the table goes to stdout and
# $(BUILD)/bench/table.md, the plot to $(BUILD)/bench/scaling.png.
# LISTTREE_BENCH_HUGE=1 adds the 16M-line runs; BENCH_ARGS passes options (e.g. a filter).
bench:
	@tools/deps.sh build bench
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DLISTTREE_BENCH=ON >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target listtree_bench
	@cd $(BUILD)/bench && ./listtree_bench $(BENCH_ARGS) | tee run.txt && sed -n '/^| figure/,$$p' run.txt >table.md
	@cd $(BUILD)/bench && gnuplot $(CURDIR)/bench/scaling.gp && echo "plot: $(BUILD)/bench/scaling.png"

clean:
	rm -rf $(BUILD) build-*
