# The two entry points of the README. Both install what they need first.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps build run test
deps:
	scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

run: build
	scripts/run

test: deps
	scripts/test-all
