# make            builds build/talvex
# make example    builds it and runs a first refinement
# make test       builds and runs the tests
# make bench      times large simulated refinements
# make fuzz       searches for input that breaks the program, for MINUTES (10)

JOBS ?= $(shell nproc 2>/dev/null || echo 2)
MAKEFLAGS += --no-print-directory
MINUTES ?= 10

.PHONY: all example test bench fuzz format clean

all:
	@tools/need g++ cmake
	@cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTALVEX_TESTS=OFF --log-level=WARNING
	@cmake --build build --target talvex -j $(JOBS)

example: all
	@examples/run fluorapatite

test:
	@tools/need g++ cmake googletest
	@cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTALVEX_TESTS=ON --log-level=WARNING
	@cmake --build build -j $(JOBS)
	@ctest --test-dir build --output-on-failure --no-tests=error -j $(JOBS)

bench: all
	@cmake --build build --target large_runs -j $(JOBS)
	@build/large_runs

fuzz:
	@JOBS=$(JOBS) fuzz/run $(MINUTES)

format:
	@tools/need clang-format
	@clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build
