#!/usr/bin/env bash
# Builds the i386 pair, Zorna32.vst3 (its binary under Contents/i386-linux) and
# Zorna32.so, from the same sources into ./build-i386 with Debian's multilib
# compiler and the :i386 packages (scripts/setup.sh installs both), with the
# plug-in scanner and the test host for i386, then checks the pair statically
# (scripts/check-i386.sh). JOBS sets the number of parallel compiles.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs="${JOBS:-$(nproc)}"
launcher=()
# Debian's ccache, when present, makes rebuilds of unchanged sources free.
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# The parameter description beside the VST2 file is written by a program, which an
# i386 build cannot run on every machine: the x86-64 build's writes the same table.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" >/dev/null
cmake --build build --target zorna_vst2_parameter_file -j"$jobs"

# JUCE's CMake package is the build machine's (juce-tools), whatever the target.
juce_dir="$(dirname "$(ls /usr/lib/"$(gcc -print-multiarch)"/cmake/JUCE-*/JUCEConfig.cmake | head -n 1)")"
cmake -S . -B build-i386 -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/i386-linux-gnu.cmake" -DJUCE_DIR="$juce_dir" \
    -DZORNA_BUILD_TESTS=OFF -DZORNA_BUILD_BENCH=OFF \
    -DZORNA_VST2_PARAMETER_FILE_TOOL="$PWD/build/zorna_vst2_parameter_file" >/dev/null
cmake --build build-i386 --target Zorna_VST3 Zorna_VST zorna_testhost -j"$jobs"

scripts/check-i386.sh build-i386
echo "Built build-i386/Zorna_artefacts/Release/VST3/Zorna32.vst3 and build-i386/Zorna_artefacts/Release/VST/Zorna32.so"
