# The two commands a newcomer needs; each installs what is missing first.
PRESETS := linux linux-asan win32

.PHONY: deps run test build-% test-% bench fuzz clean

deps:
	scripts/install-deps

build-%: deps
	cmake --preset $* >/dev/null
	cmake --build --preset $*

test-%: build-%
	ctest --preset $*

run: build-linux
	build/linux/bin/quillet-host examples/demo

test: $(addprefix test-,$(PRESETS))

clean:
	rm -rf build
