# The entry points of the README. Each installs what it needs first.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps build run test package
deps:
	scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run: build
	scripts/run

test: deps
	scripts/test-all

package: build
	cmake --build $(BUILD) --target package
