# The two entry points of the README: `make run` and `make test`.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all build run test clean

all: build

# Configuring again is cheap and keeps the options what the README says they are.
build:
	cmake -S . -B $(BUILD) -G Ninja -DGLOW_WERROR=ON -DGLOW_TESTS=ON -DGLOW_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	scripts/run-demo $(BUILD)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
