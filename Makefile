# make run  - install what is missing, build, start Tovik Splitter
# make test - install what is missing, build under the sanitizers, run every test
# make screenshots - install what is missing, build, and picture both windows in docs/
.PHONY: run test bench screenshots deps clean

BUILD_PACKAGES := cmake g++ ninja-build qt6-base-dev libgtest-dev libgmock-dev libcli11-dev
RUN_PACKAGES   := $(BUILD_PACKAGES) fonts-liberation2
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

# Installs the Debian packages named in PACKAGES that are not installed yet, and nothing when all are.
define install_missing
	@missing=$$(for p in $(1); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  $(SUDO) apt-get update && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y $$missing; \
	fi
endef

# The window tests compare the default look with pictures drawn in these fonts.
test:
	$(call install_missing,$(BUILD_PACKAGES) fonts-dejavu-core fonts-liberation2)
	cmake --preset sanitize
	cmake --build --preset sanitize
	ctest --preset sanitize

run:
	$(call install_missing,$(RUN_PACKAGES))
	cmake --preset release
	cmake --build --preset release
	./build/release/src/app/tovik-splitter

bench:
	$(call install_missing,$(BUILD_PACKAGES))
	cmake --preset release
	cmake --build --preset release
	bench/run build/release/src/cli/kvx

# The windows drawn offscreen by the program's own screenshot tool, with the fonts of `make run`.
screenshots:
	$(call install_missing,$(RUN_PACKAGES))
	cmake --preset release
	cmake --build --preset release --target tovik-screenshots
	mkdir -p docs
	QT_QPA_PLATFORM=offscreen ./build/release/tools/screenshots/tovik-screenshots \
	  docs/start-window.png docs/main-window.png

clean:
	rm -rf build
