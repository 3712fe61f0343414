# The two commands of the README. Everything else lives in scripts/.
BUILD ?= build

.PHONY: run test build setup tsan

run: build
	scripts/run $(BUILD)

test: build
	scripts/test $(BUILD)

build: setup
	scripts/build $(BUILD)

setup:
	scripts/setup

# The tests of threaded code again, built for ThreadSanitizer (in build-tsan).
tsan: setup
	scripts/tsan build-tsan
