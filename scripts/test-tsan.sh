#!/usr/bin/env bash
# Builds the test program with ThreadSanitizer in build-tsan/ and runs the tests of
# the processor's threads under it: host state restores against an open editor,
# automation from the audio and host threads against the editor's polling, the
# editor window's life cycle and the hosting of plug-ins ([threads], [lifecycle],
# [window] and [host]). A data race ends the run with a failure. Further test
# names or tags can be given as arguments instead: each runs on its own, and one
# that matches no test fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
launcher=()
command -v ccache >/dev/null 2>&1 && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORNA_SANITIZE=thread "${launcher[@]}"
cmake --build build-tsan --target zorna_tests -j"${ZORNA_BUILD_JOBS:-$(nproc)}"

if [ $# -gt 0 ]; then
    filters=("$@")
else
    filters=("[threads]" "[lifecycle]" "[window]" "[host]")
fi

# Only the framework's and the system libraries' own races are suppressed there,
# never ours. The hosting tests load plug-ins built without the sanitizer: their
# own threads are invisible to it, which is what it expects of foreign code.
# The sanitizer leaves crashes to the default handling (handle_segv=0 and its
# kin): the tests of plug-ins that crash on purpose expect the child to end by
# the signal, not by the sanitizer's exit code.
export TSAN_OPTIONS="suppressions=$PWD/tests/support/tsan.supp:halt_on_error=0:exitcode=66:second_deadlock_stack=1:report_signal_unsafe=0:handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0"
status=0

for filter in "${filters[@]}"; do
    echo "== $filter"
    tests/support/own-display.sh build-tsan/tests/zorna_tests --warn NoTests "$filter" || status=1
done

exit "$status"
