# The two commands of the README. Everything else lives in scripts/.
BUILD ?= build

.PHONY: run test build program setup tsan

# Only the program folder: zel32, the web module, the plug-ins and the tools.
run: program
	scripts/run $(BUILD)

# Everything (the same build folder, so nothing is compiled twice).
test: build
	scripts/test $(BUILD)

program: setup
	scripts/build $(BUILD) program

build: setup
	scripts/build $(BUILD)

setup:
	scripts/setup

# The tests of threaded code again, built for ThreadSanitizer (in build-tsan).
tsan: setup
	scripts/tsan build-tsan
