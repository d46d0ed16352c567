#!/usr/bin/env bash
# The static check of the i386 pair, for machines whose kernel runs no i386
# program: both plug-in binaries (and the scanner beside them) are ELF 32-bit
# i386 files, the plug-ins export the VST2 or VST3 entry points and nothing else
# (scripts/check-exports.sh: no symbol of their private Lua and codecs, no weak
# template instance), and a tiny i386 program that calls the entry
# points links against each with every symbol of the plug-in resolved by the
# i386 libraries it names. Fails on the first file that does not pass.
#
#   scripts/check-i386.sh [build-dir]      (default: build-i386)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build-i386}"
artefacts="$build/Zorna_artefacts/Release"
vst2="$artefacts/VST/Zorna32.so"
vst3="$artefacts/VST3/Zorna32.vst3/Contents/i386-linux/Zorna32.so"
scratch="$(mktemp -d /tmp/zorna-i386-check.XXXXXX)"
trap 'rm -rf "$scratch"' EXIT

fail() { echo "i386 check failed: $*" >&2; exit 1; }

# file kind path: the ELF header names a 32-bit i386 file of that kind (DYN or EXEC).
check_elf() {
    local kind="$1" path="$2" header
    [ -f "$path" ] || fail "$path is missing"
    header="$(LC_ALL=C readelf -h "$path")" || fail "$path is no ELF file"
    grep -Eq 'Class:[[:space:]]+ELF32$' <<<"$header" || fail "$path is not a 32-bit ELF file"
    grep -Eq 'Machine:[[:space:]]+Intel 80386$' <<<"$header" || fail "$path is not built for i386"
    grep -Eq "Type:[[:space:]]+$kind " <<<"$header" || fail "$path is not of ELF type $kind"
}

# path entry...: the entry points are the only exported symbols,
# and an i386 program calling the entry points links with nothing left undefined.
check_plugin() {
    local path="$1"; shift
    local entry loader="$scratch/loader.c"
    check_elf DYN "$path"
    # Every exported symbol, of any kind, is an entry point: nothing of Lua, the
    # codecs or a weak template instance.
    scripts/check-exports.sh "$path" "$@" || fail "$path exports more or less than $*"
    # The loader's own main stands in for the plug-in's "main" alias of VSTPluginMain.
    {
        local n=0
        for entry in "$@"; do
            [ "$entry" = main ] && continue
            n=$((n + 1)); echo "extern void entry$n (void) __asm__ (\"$entry\");"
        done
        echo "int main (void) {"
        for ((i = 1; i <= n; ++i)); do echo "    if (! entry$i) return 1;"; done
        echo "    return 0; }"
    } > "$loader"
    gcc -m32 -o "$scratch/loader" "$loader" "$path" -Wl,--no-undefined -Wl,--no-allow-shlib-undefined \
        2> "$scratch/link.txt" || { cat "$scratch/link.txt" >&2; fail "$path does not link for i386 without undefined symbols"; }
    echo "ok: $path (i386, exports $*, links with no undefined symbol)"
}

check_plugin "$vst2" VSTPluginMain main
check_plugin "$vst3" GetPluginFactory ModuleEntry ModuleExit
for scanner in "$artefacts/VST/zorna_plugin_scanner" "$artefacts/VST3/Zorna32.vst3/Contents/i386-linux/zorna_plugin_scanner"; do
    check_elf DYN "$scanner"
    echo "ok: $scanner (i386)"
done
