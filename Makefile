# make run  - install what is missing, build, start Tovik Splitter
# make test - install what is missing, build under the sanitizers, run every test
# make bench - install what is missing, build, and time kvx and the window against their peers
# make bench-window - the same for the window alone
# make screenshots - install what is missing, build, and picture both windows in docs/
# make release - install what is missing and build the release preset
# make deps - install every package the targets above and the CI checks use
# make install - build without tests and install into PREFIX (/usr/local), under DESTDIR if set
# make package - build without tests and make the Debian package in build/package/
# make check-package - make the package, check it as a packager would, install and remove it
# make windows - cross-build for 64-bit Windows: the portable zip and the installer in build/windows/out
# make test-windows - cross-build the tests too and run them under Wine
# make check-windows - make the installer, install it under Wine, run both programs, uninstall
# make screenshot-windows - picture the main window of the Windows build under Wine in docs/
.PHONY: run test bench bench-window screenshots release deps clean install package check-package windows test-windows check-windows screenshot-windows

# libfuse3 (found through pkg-config) builds tovik-faultfs, the file system that fails and slows on
# purpose for the tests and the benchmarks.
BUILD_PACKAGES := cmake g++ ninja-build qt6-base-dev libgtest-dev libgmock-dev libcli11-dev help2man librsvg2-bin libssl-dev zlib1g-dev libgf-complete-dev libfuse3-dev pkg-config
RUN_PACKAGES   := $(BUILD_PACKAGES) fonts-liberation2
CHECK_PACKAGES := clang-format clang-tidy
# Wine's cmd runs the batch scripts in the tests; its recommended packages are not needed. par2
# verifies and repairs the recovery files in the tests (gf-complete, which checks their
# arithmetic, is built with them and so is among the build packages); strace counts the calls a
# split and a merge make by name; fuse3's fusermount3 unmounts tovik-faultfs in the tests; 7z
# (p7zip-full) writes the NAME.001 volumes that kvx merge joins in the tests.
TEST_PACKAGES  := wine64 par2 strace fuse3 p7zip-full
# The window tests compare the default look with pictures drawn in these fonts.
LOOK_PACKAGES  := fonts-dejavu-core fonts-liberation2
# bench/window drives the program on a display of its own, with a window manager, X clicks and an
# accessibility bus that a listener of its own (Python) hears.
BENCH_WINDOW_PACKAGES := xvfb openbox xdotool x11-utils dbus-daemon at-spi2-core python3-dbus python3-gi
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
	$(call install_missing,$(BUILD_PACKAGES) $(LOOK_PACKAGES))
	$(call install_missing,$(TEST_PACKAGES),--no-install-recommends)
	cmake --preset sanitize
	cmake --build --preset sanitize
	ctest --preset sanitize

run:
	$(call install_missing,$(RUN_PACKAGES))
	$(call build_release)
	./build/release/src/app/tovik-splitter

bench: bench-window
	bench/run build/release/src/cli/kvx

bench-window:
	$(call install_missing,$(RUN_PACKAGES))
	$(call install_missing,$(BENCH_WINDOW_PACKAGES),--no-install-recommends)
	$(call build_release)
	bench/window build/release/src/app/tovik-splitter build/release/src/cli/kvx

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
	$(call install_missing,$(RUN_PACKAGES) $(LOOK_PACKAGES) $(TEST_PACKAGES) $(CHECK_PACKAGES) $(PACKAGE_PACKAGES) $(PACKAGE_CHECK_PACKAGES) $(BENCH_WINDOW_PACKAGES))

# What a build without tests needs, and what CPack needs to make the .deb (dpkg-shlibdeps, file).
PACKAGE_PACKAGES := cmake g++ ninja-build qt6-base-dev libcli11-dev libssl-dev zlib1g-dev help2man librsvg2-bin dpkg-dev file
# xdg-mime, mimetype that it reads the types through, and the databases that dpkg's triggers bring
# up to date, so that the check sees a piece as a desktop does.
PACKAGE_CHECK_PACKAGES := lintian desktop-file-utils appstream imagemagick man-db xdg-utils shared-mime-info libfile-mimeinfo-perl
PREFIX ?= /usr/local

install:
	$(call install_missing,$(PACKAGE_PACKAGES))
	cmake --preset package
	cmake --build --preset package
	@# sudo only where the nearest existing folder of the destination is not writable
	@target="$(DESTDIR)$(PREFIX)"; while [ ! -e "$$target" ]; do target=$$(dirname "$$target"); done; \
	if [ -w "$$target" ]; then as=; else as="$(SUDO)"; fi; \
	$$as env DESTDIR="$(DESTDIR)" cmake --install build/package --strip --prefix "$(PREFIX)"

package:
	$(call install_missing,$(PACKAGE_PACKAGES))
	cmake --preset package
	cmake --build --preset package
	cd build/package && cpack -G DEB

check-package: package
	$(call install_missing,$(PACKAGE_CHECK_PACKAGES))
	.ci/check-package build/package/tovik-splitter_*.deb

# The Windows build: MinGW-w64, Qt cross-built once from Debian's own source package (into a cache
# outside the clone, see cmake/windows/cross-qt), GoogleTest from the source libgtest-dev ships,
# the icon drawn and converted, the installer made by NSIS. Wine runs the tests.
WINDOWS_PACKAGES := cmake ninja-build g++-mingw-w64-x86-64-posix libz-mingw-w64-dev qt6-base-dev libgtest-dev libcli11-dev dpkg-dev perl librsvg2-bin imagemagick nsis zip

windows:
	$(call install_missing,$(WINDOWS_PACKAGES))
	qt=$$(cmake/windows/cross-qt) && cmake --preset windows -DCMAKE_PREFIX_PATH="$$qt"
	cmake --build --preset windows --target tovik-splitter kvx tovik_runtime
	cmake/windows/package build/windows

# The Windows tests under Wine, then this host's kvx against kvx.exe (the same files, each merging
# the other's sets), built in the release tree.
test-windows: windows
	$(call install_missing,$(BUILD_PACKAGES) $(LOOK_PACKAGES))
	$(call install_missing,$(TEST_PACKAGES),--no-install-recommends)
	cmake --build --preset windows
	cmake/windows/wine-tests build/windows
	cmake --preset release -DTOVIK_WINDOWS_KVX=$(CURDIR)/build/windows/bin/kvx.exe
	cmake --build --preset release --target tovik_hosts_tests
	ctest --test-dir build/release -R KvxAcrossHosts --output-on-failure

# The screenshot tool of the Windows build, on Wine's own look and a virtual display.
screenshot-windows: windows
	$(call install_missing,$(TEST_PACKAGES) xvfb fonts-liberation2,--no-install-recommends)
	cmake --preset windows -DTOVIK_SCREENSHOTS=ON
	cmake --build --preset windows --target tovik-screenshots
	cmake/windows/screenshot build/windows docs/windows-main-window.png

check-windows: windows
	$(call install_missing,$(TEST_PACKAGES),--no-install-recommends)
	.ci/check-windows-installer build/windows

clean:
	rm -rf build
