#!/usr/bin/env bash
# Compares the voice's output sample for sample between a base revision and the
# working tree: both builds render the same few hundred random voice cases
# (tests/engine/voices/voice_render_digest_tests.cpp) and the digest lists must
# match line for line. For reworks of the voice that must not change its sound.
#
#   scripts/check_voice_identity.sh <base-revision> [build-dir]
#
# The base is built in a temporary worktree (with ccache when present) with the
# digest test of the working tree copied in; build-dir (default: build) must
# hold a current build of the working tree.
set -euo pipefail
cd "$(dirname "$0")/.."
base="${1:?usage: $0 <base-revision> [build-dir]}"
build="${2:-build}"
digest_test=tests/engine/voices/voice_render_digest_tests.cpp
base_tree="$(mktemp -d /tmp/zorna-identity.XXXXXX)"
trap 'git worktree remove --force "$base_tree" >/dev/null 2>&1 || true' EXIT

git worktree add --detach "$base_tree" "$base" >/dev/null
mkdir -p "$base_tree/$(dirname "$digest_test")"
cp "$digest_test" "$base_tree/$digest_test"
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$base_tree" -B "$base_tree/build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
cmake --build "$base_tree/build" --target zorna_tests -j"${JOBS:-3}"
cmake --build "$build" --target zorna_tests -j"${JOBS:-3}"

ZORNA_VOICE_DIGEST_FILE="$base_tree/base.txt" "$base_tree/build/tests/zorna_tests" "[.voice-digest]" >/dev/null
ZORNA_VOICE_DIGEST_FILE="$base_tree/head.txt" "$build/tests/zorna_tests" "[.voice-digest]" >/dev/null

if diff "$base_tree/base.txt" "$base_tree/head.txt"; then
    echo "identical: $(wc -l < "$base_tree/head.txt") voice cases"
else
    echo "the voice output differs from $base in the cases above" >&2
    exit 1
fi
