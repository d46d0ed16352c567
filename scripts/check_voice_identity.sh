#!/usr/bin/env bash
# Compares the voice's and the master chain's output sample for sample between a
# base revision and the working tree: both builds render the same few hundred
# random voice cases (tests/engine/voices/voice_render_digest_tests.cpp) and
# master chain cases (tests/engine/effects/effects_digest_tests.cpp), and the
# digest lists must match line for line. For reworks that must not change the sound.
#
#   scripts/check_voice_identity.sh <base-revision> [build-dir]
#
# The base is built in a temporary worktree (with ccache when present) with the
# digest test of the working tree copied in; build-dir (default: build) must
# hold a current build of the working tree.
set -euo pipefail
cd "$(dirname "$0")/.."
usage="usage: $0 <base-revision> [build-dir]"
case "${1:-}" in -h|--help) echo "$usage"; exit 0;; -*|"") echo "$usage" >&2; exit 2;; esac
base="$1"
build="${2:-build}"
digest_tests=(tests/support/RenderDigest.h tests/engine/voices/voice_render_digest_tests.cpp tests/engine/effects/effects_digest_tests.cpp)
base_tree="$(mktemp -d /tmp/zorna-identity.XXXXXX)"
trap 'git worktree remove --force "$base_tree" >/dev/null 2>&1 || true' EXIT

git worktree add --detach "$base_tree" "$base" >/dev/null
for t in "${digest_tests[@]}"; do
    mkdir -p "$base_tree/$(dirname "$t")"
    cp "$t" "$base_tree/$t"
done
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$base_tree" -B "$base_tree/build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
cmake --build "$base_tree/build" --target zorna_tests -j"${JOBS:-3}"
cmake --build "$build" --target zorna_tests -j"${JOBS:-3}"

status=0
for kind in voice effects; do
    var="ZORNA_$(echo "$kind" | tr a-z A-Z)_DIGEST_FILE"
    env "$var=$base_tree/$kind-base.txt" "$base_tree/build/tests/zorna_tests" "[.$kind-digest]" >/dev/null
    env "$var=$base_tree/$kind-head.txt" "$build/tests/zorna_tests" "[.$kind-digest]" >/dev/null

    if diff "$base_tree/$kind-base.txt" "$base_tree/$kind-head.txt"; then
        echo "identical: $(wc -l < "$base_tree/$kind-head.txt") $kind cases"
    else
        echo "the $kind output differs from $base in the cases above" >&2
        status=1
    fi
done
exit $status
