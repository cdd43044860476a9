# make run  - install what is missing, build, start Tovik Splitter
# make test - install what is missing, build under the sanitizers, run every test
# make screenshots - install what is missing, build, and picture both windows in docs/
# make release - install what is missing and build the release preset
# make deps - install every package the targets above and the CI checks use
.PHONY: run test bench screenshots release deps clean

BUILD_PACKAGES := cmake g++ ninja-build qt6-base-dev libgtest-dev libgmock-dev libcli11-dev
RUN_PACKAGES   := $(BUILD_PACKAGES) fonts-liberation2
CHECK_PACKAGES := clang-format clang-tidy
# Wine's cmd runs the batch scripts in the tests; its recommended packages are not needed.
TEST_PACKAGES  := wine64
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

# Installs the Debian packages named in $(1) that are not installed yet, and nothing when all are;
# $(2) holds further options of apt-get install.
define install_missing
	@missing=$$(for p in $(1); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  $(SUDO) apt-get update && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y $(2) $$missing; \
	fi
endef

# Configures and builds the release preset: the targets named in $(1), or all.
define build_release
	cmake --preset release
	cmake --build --preset release $(if $(1),--target $(1))
endef

test:
	$(call install_missing,$(BUILD_PACKAGES))
	$(call install_missing,$(TEST_PACKAGES),--no-install-recommends)
	cmake --preset sanitize
	cmake --build --preset sanitize
	ctest --preset sanitize

run:
	$(call install_missing,$(RUN_PACKAGES))
	$(call build_release)
	./build/release/src/app/tovik-splitter

bench:
	$(call install_missing,$(BUILD_PACKAGES))
	$(call build_release)
	bench/run build/release/src/cli/kvx

# The windows drawn offscreen by the program's own screenshot tool, with the fonts of `make run`.
screenshots:
	$(call install_missing,$(RUN_PACKAGES))
	$(call build_release,tovik-screenshots)
	mkdir -p docs
	QT_QPA_PLATFORM=offscreen ./build/release/tools/screenshots/tovik-screenshots \
	  docs/start-window.png docs/main-window.png

release:
	$(call install_missing,$(BUILD_PACKAGES))
	$(call build_release)

deps:
	$(call install_missing,$(RUN_PACKAGES) $(CHECK_PACKAGES))

clean:
	rm -rf build
