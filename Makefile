# Every target installs what is missing first (scripts/bootstrap.sh), then configures and builds in build/.
BUILD   ?= build
JOBS    ?= $(shell nproc)
MAKEFLAGS += --no-print-directory
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
# Warnings are errors in every tree made here (WENDROP_WERROR) but the package's, which is built as a
# packager builds it and only shows them (RELEASE_WERROR; CI turns it on). `make WERROR=OFF ...`
# builds through a warning.
WERROR  ?= ON
# Every tree here (the build, the sanitizer, fuzz and package trees) compiles through ccache when it
# is installed: CI builds the same sources four times. Paths are taken relative to the checkout, so
# that a clone elsewhere finds what another compiled. A tree configured before keeps its launcher.
ifneq ($(shell command -v ccache 2>/dev/null),)
export CMAKE_C_COMPILER_LAUNCHER ?= ccache
export CMAKE_CXX_COMPILER_LAUNCHER ?= ccache
export CCACHE_BASEDIR ?= $(CURDIR)
export CCACHE_NOHASHDIR ?= 1
endif

.PHONY: all bootstrap configure build run test bench clean check-asan fuzz deb check-install check-style

all: build

bootstrap:
	@./scripts/bootstrap.sh

configure: bootstrap
	@cmake -S . -B $(BUILD) $(CMAKE_FLAGS) -DWENDROP_WERROR=$(WERROR) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The window, started from this folder so that CustomHead.ini is read and written here.
run: build
	@$(BUILD)/ui/wendrop

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The two properties the layout rests on: every source file as .clang-format lays it out, and every
# include pointing down the layers (text <- engine <- core <- ui, cli; no Qt below ui).
STYLE_FILES = git ls-files --cached --others --exclude-standard '*.cpp' '*.h'

check-style: bootstrap
	@$(STYLE_FILES) | xargs clang-format --dry-run --Werror
	@python3 scripts/check-layers.py

# Benchmarks against curl, iconv, uconv, opencc and python, each ratio printed against its
# target (bench/run.py). `make bench QUICK=1` runs on smaller data in under a minute.
bench: build
	@python3 bench/run.py $(BUILD) $(if $(QUICK),--quick)

# The same suite in a second tree built with AddressSanitizer and UndefinedBehaviorSanitizer; any
# report fails the run. Leaks are reported too; tests/lsan.supp silences third-party frames only.
ASAN_BUILD ?= build-asan
SANITIZE   := -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined

check-asan: bootstrap
	@cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="$(SANITIZE)" \
		-DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE)" -DCMAKE_SHARED_LINKER_FLAGS="$(SANITIZE)" \
		-DWENDROP_WERROR=$(WERROR) -DWENDROP_BENCHMARKS=OFF >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
		UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# libFuzzer targets (fuzz/), built with clang in their own tree; each runs FUZZ_SECONDS on a scratch
# copy of its seed corpus. Any crash or broken property fails.
FUZZ_BUILD   ?= build-fuzz
FUZZ_SECONDS ?= 30
FUZZ_FLAGS   := -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer

fuzz: bootstrap
	@cmake -S . -B $(FUZZ_BUILD) -DWENDROP_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS="$(FUZZ_FLAGS)" -DWENDROP_WERROR=$(WERROR) >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@./fuzz/run.sh $(FUZZ_BUILD)/fuzz $(FUZZ_SECONDS)

# The Debian package from a Release build as a packager makes it: no tests, no benchmarks, and
# warnings shown but not fatal, unless RELEASE_WERROR=ON (as in CI, so that a warning only the
# optimiser of a Release build raises is caught). Dependencies come from dpkg-shlibdeps.
RELEASE_BUILD  ?= build-release
RELEASE_WERROR ?= OFF

deb: bootstrap
	@cmake -S . -B $(RELEASE_BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
		-DWENDROP_BENCHMARKS=OFF -DWENDROP_WERROR=$(RELEASE_WERROR) >/dev/null
	@cmake --build $(RELEASE_BUILD) -j $(JOBS)
	@cd $(RELEASE_BUILD) && cpack -G DEB

# That build installed into a scratch DESTDIR, and the package, checked as a user would meet them.
check-install: deb
	@./scripts/check-install.sh $(RELEASE_BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(RELEASE_BUILD)
