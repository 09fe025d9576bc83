# The entry points of the README. Each installs what it needs first.
BUILD ?= build
JOBS ?= $(shell nproc)
CONFIGURE = cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: deps build run test package
deps:
	scripts/install-deps test

# Only what runs and ships: the two programs, the page and the package's files.
build:
	scripts/install-deps run
	$(CONFIGURE) -DQUENBY_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS)

run: build
	scripts/run

# Everything, the tests and benchmarks included (scripts/test-all turns them on).
test:
	scripts/install-deps test
	scripts/test-all

package:
	scripts/install-deps package
	$(CONFIGURE) -DQUENBY_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS) --target package
