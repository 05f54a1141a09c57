# Two entry points for people: `make run` and `make test`.
# Both install what is missing from Debian first.
.PHONY: deps run test bench fuzz soak deb clean

JOBS ?= $(shell nproc)
SUDO := $(shell [ "$$(id -u)" -eq 0 ] || echo sudo)

deps:
	$(SUDO) scripts/install-deps

run: deps
	JOBS=$(JOBS) scripts/run

test: deps
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	scripts/fuzz 5
	ctest --preset asan
	JOBS=$(JOBS) scripts/tsan

fuzz: deps
	scripts/fuzz $(or $(SECONDS),60) $(NAME)

# The switcher summoned 1,000 times on Xvfb while clients come and go, under LeakSanitizer:
# memory, descriptors and X resources must stay flat (scripts/soak; figures in
# docs/performance.md). Minutes, so not part of `make test`.
soak: deps
	JOBS=$(JOBS) scripts/soak $(SUMMONS)

bench: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	@for b in build/release/bench/*_bench; do [ -x "$$b" ] && "$$b" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true; done

# The Debian package in out/, checked by lintian (errors fail; warnings: docs/packaging.md).
deb: deps
	cmake --preset deb
	cmake --build --preset deb -j $(JOBS)
	cd build/deb && cpack -G DEB -B $(CURDIR)/out
	lintian --fail-on error out/mirvex_*.deb

clean:
	rm -rf build
