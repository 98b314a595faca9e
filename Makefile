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

clean:
	rm -rf $(BUILD) build-*
