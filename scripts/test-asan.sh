#!/usr/bin/env bash
# Builds the test program with AddressSanitizer (and its leak checker) in
# build-asan/ and runs the editor window's life-cycle tests under it: opening and
# closing the window 200 times while notes play must neither touch freed memory
# nor leak. Further test names or tags can be given as arguments instead: each
# runs on its own (Catch would join them with AND), and one that matches no test
# fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORNA_SANITIZE=address "${launcher[@]}"
cmake --build build-asan --target zorna_tests -j"${ZORNA_BUILD_JOBS:-$(nproc)}"
if [ $# -gt 0 ]; then
    filters=("$@")
else
    filters=("[lifecycle]")
fi
# Leaks that are not ours and cannot be mended here are suppressed in lsan.supp,
# which names hosted third-party plug-in libraries only: every leak found in our
# code so far was mended where it was made.
export LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
status=0

for filter in "${filters[@]}"; do
    echo "== $filter"
    tests/support/own-display.sh build-asan/tests/zorna_tests --warn NoTests "$filter" || status=1
done

exit "$status"
