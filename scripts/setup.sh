#!/usr/bin/env bash
# Installs what the build needs (Debian, as root), configures and builds, then
#   setup.sh run    starts the main program Tenvaro
#   setup.sh test   runs every test suite through ctest; its last lines say how many tests skipped and why; before
#                   that it builds one fuzzing harness with clang (build-fuzz/), so that code clang does not take
#                   cannot go in unseen
#   setup.sh build  only builds
#   setup.sh fuzz [SECONDS]  builds the fuzzing harnesses with clang, ASan and UBSan (build-fuzz/) and runs
#                   each for SECONDS (default 600), FUZZ_JOBS (default 2) at a time; new inputs go to
#                   build-fuzz/corpus/NAME, failing ones to build-fuzz/artifacts/NAME
#   setup.sh sanitize  builds everything with ASan and UBSan (build-sanitize/) and runs every test suite
#   setup.sh tsan   builds the suites of code that runs on several threads with ThreadSanitizer (build-tsan/)
#                   and runs them; any report of the sanitizer fails the run
set -euo pipefail

mode=${1:-build}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TENVARO_BUILD_DIR:-$root/build}

packages=(
  build-essential cmake ninja-build ccache pkg-config
  qt6-base-dev fonts-dejavu-core
  libsqlite3-dev libarchive-dev libxlsxwriter-dev libcurl4-openssl-dev libssl-dev qtkeychain-qt6-dev
  libchm-dev libmd4c-dev libmd4c-html0-dev
  mdbtools-dev mdbtools
  libgtest-dev libgmock-dev libbenchmark-dev
  poppler-utils locales python3-openpyxl sqlite3 qt6-translations-l10n
)

# The fuzzing compiler only where it is used.
if [ "$mode" = fuzz ]; then
  packages+=(clang libclang-rt-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages need root: ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Tests only: real programs that read what we write and write what we read, and the real X server of the window
# runs (fp-utils: its chmcmd writes the compiled help files the help reader is tried on; lintian checks the Debian
# package). Where they cannot be installed, the tests that need them skip.
if [ "$mode" = test ] && [ "$(id -u)" -eq 0 ]; then
  test_missing=()
  for p in libreoffice-writer-nogui libreoffice-calc-nogui xvfb xdotool imagemagick x11-xkb-utils desktop-file-utils \
      python3-tk fp-utils clang libclang-rt-dev lintian; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || test_missing+=("$p")
  done
  if [ ${#test_missing[@]} -gt 0 ]; then
    echo "Installing for the tests: ${test_missing[*]}"
    { apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        "${test_missing[@]}"; } >/dev/null 2>&1 || echo "Could not install ${test_missing[*]}: the tests that use them skip."
  fi
fi

# A German locale with a decimal comma lets the tests prove that numbers ignore the process locale.
if [ "$(id -u)" -eq 0 ] && ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf8$'; then
  if [ -f /etc/locale.gen ]; then
    sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
    grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' >> /etc/locale.gen
    locale-gen >/dev/null 2>&1 || true
  fi
fi

jobs=${TENVARO_JOBS:-$(nproc)}
harnesses=(gaeb_reader gaeb_writer archive_records registry_store ini_file jet_sql values code_pages jet_file
  vdi_import vdi_functions datanorm_import mmd_file asd_reader rtf_reader xlsx_reader runtime_files print_mask
  build_script bdh_import)

fbuild=${TENVARO_FUZZ_BUILD_DIR:-$root/build-fuzz}
# The fuzzing build: clang with ASan, UBSan and libFuzzer's instrumentation, the harnesses as programs.
fuzz_configure() {
  local san="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
  # clang leaves the sanitizer runtime to the program, so shared libraries keep undefined references to it.
  CC=clang CXX=clang++ cmake -S "$root" -B "$fbuild" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTENVARO_FUZZ=ON -DTENVARO_NO_UNDEFINED=OFF -DTENVARO_BUILD_BENCH=OFF \
    -DCMAKE_C_FLAGS="$san -fsanitize=fuzzer-no-link" -DCMAKE_CXX_FLAGS="$san -fsanitize=fuzzer-no-link" \
    -DCMAKE_EXE_LINKER_FLAGS="$san" -DCMAKE_SHARED_LINKER_FLAGS="$san" >/dev/null
}

if [ "$mode" = fuzz ]; then
  seconds=${2:-600}
  fuzz_configure
  cmake --build "$fbuild" -j "$jobs" --target "${harnesses[@]/#/fuzz_}"
  export ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1
  # Each run reports its line whatever its end (under set -e a failing command would end the background shell before
  # it), and names the inputs it found failing in a list of its own, which fails the whole run.
  run_one() {
    local h=$1
    mkdir -p "$fbuild/corpus/$h" "$fbuild/artifacts/$h"
    local before
    before=$(ls "$fbuild/artifacts/$h")
    local rc=0
    "$fbuild/bin/fuzz_$h" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
      -artifact_prefix="$fbuild/artifacts/$h/" "$fbuild/corpus/$h" "$root/tests/fuzz/corpus/$h" \
      >"$fbuild/fuzz-$h.log" 2>&1 || rc=$?
    local runs
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$fbuild/fuzz-$h.log" | grep -o '[0-9]*$' || true)
    local found
    found=$(comm -13 <(printf '%s\n' "$before" | sort) <(ls "$fbuild/artifacts/$h" | sort) | sed '/^$/d' || true)
    echo "fuzz_$h: exit $rc, ${runs:-?} runs, $(printf '%s' "$found" | grep -c . || true) failing inputs (log: fuzz-$h.log)"
    if [ "$rc" -ne 0 ] || [ -n "$found" ]; then
      {
        echo "fuzz_$h: exit $rc (log: $fbuild/fuzz-$h.log)"
        while IFS= read -r f; do
          if [ -n "$f" ]; then echo "fuzz_$h: failing input $fbuild/artifacts/$h/$f"; fi
        done <<<"$found"
      } >"$fbuild/fuzz-$h.failed"
    fi
    return 0
  }
  rm -f "$fbuild"/fuzz-*.failed
  running=0
  for h in "${harnesses[@]}"; do
    run_one "$h" &
    running=$((running + 1))
    if [ "$running" -ge "${FUZZ_JOBS:-2}" ]; then
      wait -n || true
      running=$((running - 1))
    fi
  done
  wait || true
  failed=$(cat "$fbuild"/fuzz-*.failed 2>/dev/null || true)
  if [ -n "$failed" ]; then
    echo "$failed" >&2
    exit 1
  fi
  exit 0
fi

if [ "$mode" = sanitize ]; then
  sbuild=${TENVARO_SANITIZE_BUILD_DIR:-$root/build-sanitize}
  san="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
  cmake -S "$root" -B "$sbuild" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTENVARO_BUILD_BENCH=OFF \
    -DCMAKE_C_FLAGS="$san" -DCMAKE_CXX_FLAGS="$san" -DCMAKE_EXE_LINKER_FLAGS="$san" \
    -DCMAKE_SHARED_LINKER_FLAGS="$san" >/dev/null
  cmake --build "$sbuild" -j "$jobs"
  cd "$sbuild"
  # Memory errors, undefined behaviour (the program aborts) and leaks fail the run. The common utilities are
  # compiled into every library by design, so their globals exist once per library with the same definition:
  # only definitions that differ are errors. Memory and leak reports go to files of their own (asan.PID), so
  # that one from a program a test starts (lvtool, Tenvaro) fails the run even where the test does not judge
  # how that program ended; they are printed at the end. Leaks in the libraries beneath us that have no frame
  # of ours at fault are listed, each with its reason, in tests/sanitize/lsan.supp.
  reports=$sbuild/sanitizer-reports
  rm -rf "$reports"
  mkdir -p "$reports"
  export QT_QPA_PLATFORM=offscreen
  export ASAN_OPTIONS=detect_leaks=1:detect_odr_violation=1:log_path=$reports/asan
  export LSAN_OPTIONS=suppressions=$root/tests/sanitize/lsan.supp:print_suppressions=0
  export UBSAN_OPTIONS=print_stacktrace=1
  status=0
  ctest --output-on-failure -j "$jobs" --timeout 1200 || status=$?
  if [ -n "$(ls -A "$reports")" ]; then
    for f in "$reports"/*; do
      echo "=== $f"
      cat "$f"
    done
    echo "sanitize: $(ls "$reports" | wc -l) sanitizer report(s) in $reports" >&2
    [ "$status" -ne 0 ] || status=1
  fi
  exit "$status"
fi

if [ "$mode" = tsan ]; then
  tbuild=${TENVARO_TSAN_BUILD_DIR:-$root/build-tsan}
  san="-fsanitize=thread -fno-omit-frame-pointer"
  cmake -S "$root" -B "$tbuild" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTENVARO_BUILD_BENCH=OFF \
    -DCMAKE_C_FLAGS="$san" -DCMAKE_CXX_FLAGS="$san" -DCMAKE_EXE_LINKER_FLAGS="$san" \
    -DCMAKE_SHARED_LINKER_FLAGS="$san" >/dev/null
  # Only the suites labelled "threads" (tenvaro_add_tests THREADS) and what they need.
  cmake --build "$tbuild" -j "$jobs" --target thread_tests
  cd "$tbuild"
  reports=$tbuild/sanitizer-reports
  rm -rf "$reports"
  mkdir -p "$reports"
  export QT_QPA_PLATFORM=offscreen
  export TSAN_OPTIONS="halt_on_error=0:second_deadlock_stack=1:log_path=$reports/tsan"
  # The sanitizer maps its shadow memory at fixed places, which a kernel that spreads mappings widely (more than
  # 28 random bits) can take: such a run goes without address randomisation.
  run=()
  if [ "$(cat /proc/sys/vm/mmap_rnd_bits 2>/dev/null || echo 0)" -gt 28 ] && command -v setarch >/dev/null; then
    run=(setarch "$(uname -m)" -R)
  fi
  status=0
  "${run[@]}" ctest --output-on-failure -j "$jobs" --timeout 1200 -L threads || status=$?
  if [ -n "$(ls -A "$reports")" ]; then
    for f in "$reports"/*; do
      echo "=== $f"
      cat "$f"
    done
    echo "tsan: $(ls "$reports" | wc -l) sanitizer report(s) in $reports" >&2
    [ "$status" -ne 0 ] || status=1
  fi
  exit "$status"
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTENVARO_DEBUG_INFO=OFF >/dev/null
cmake --build "$build" -j "$jobs"

case "$mode" in
  run)
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
      echo "Kein Bildschirm gefunden: Tenvaro läuft deshalb auf Qts Plattform offscreen, und kein Fenster wird sichtbar."
      export QT_QPA_PLATFORM=offscreen
    fi
    exec "$build/bin/Tenvaro" "${@:2}"
    ;;
  test)
    # The test build is gcc's; the fuzzing harnesses are clang's (setup.sh fuzz). One harness, the one whose
    # libraries reach the window layer, is built with clang here, so that a form clang does not take fails this
    # command instead of the next fuzzing run (the replay test runs every harness, but built by gcc).
    if command -v clang++ >/dev/null 2>&1; then
      fuzz_configure
      if ! cmake --build "$fbuild" -j "$jobs" --target fuzz_print_mask >"$fbuild/check.log" 2>&1; then
        tail -n 40 "$fbuild/check.log" >&2
        echo "The fuzzing harness fuzz_print_mask does not build with clang (log: $fbuild/check.log)." >&2
        exit 1
      fi
    else
      echo "clang is not installed: the fuzzing harnesses are not built (setup.sh fuzz installs it)."
    fi
    cd "$build"
    export QT_QPA_PLATFORM=offscreen
    # The Debian package is built and installed into a clean root as well (the longest single test).
    export TENVARO_TEST_DEB=1
    # The last lines say how many tests skipped and why (one line per reason).
    status=0
    ctest --output-on-failure -j "$jobs" --timeout 600 --output-junit "$build/Testing/results.xml" || status=$?
    python3 "$root/scripts/test-skips.py" "$build/Testing/results.xml" || true
    exit "$status"
    ;;
  build) ;;
  *) echo "usage: $0 [run|test|build|fuzz [SECONDS]|sanitize|tsan]" >&2; exit 2 ;;
esac
