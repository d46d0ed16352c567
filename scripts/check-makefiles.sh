#!/usr/bin/env bash
# Builds the private Lua archive with CMake's default generator (Makefiles), the
# way many users and packagers build: its custom command reads another target's
# objects, which only a target-level dependency orders there (Ninja copes without).
set -euo pipefail
cd "$(dirname "$0")/.."
rm -rf build-make
cmake -S . -B build-make -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-make --target zorna_lua_archive -j"$(nproc)"
echo "Makefiles build of the private Lua archive: ok"
