#!/usr/bin/env bash
# A plug-in binary exports its format's entry points and nothing else: every
# defined dynamic symbol, of any kind (functions, weak and unique template
# instances, data), must be one of the names given, and each of them must be
# there. A weak standard-library instance that leaked out would let a host's
# copy and ours bind to each other.
#
#   scripts/check-exports.sh BINARY ENTRY...
#   scripts/check-exports.sh --build DIR      (the x86-64 pair of a build; default build)
set -euo pipefail
cd "$(dirname "$0")/.."

fail() { echo "export check failed: $*" >&2; exit 1; }

check_binary() {
    local path="$1"; shift
    local listing exported extra entry
    [ -f "$path" ] || fail "$path is missing"
    listing="$(LC_ALL=C nm -D --defined-only "$path")" || fail "nm cannot read $path"
    # The symbol's name is the last field; a name nm gives with a version keeps it.
    exported="$(awk 'NF >= 2 { print $NF }' <<<"$listing" | sort -u)"
    for entry in "$@"; do
        grep -qx "$entry" <<<"$exported" || fail "$path does not export $entry"
    done
    extra="$(grep -vxF -f <(printf '%s\n' "$@") <<<"$exported" || true)"
    if [ -n "$extra" ]; then
        fail "$path exports more than its entry points:
$(awk 'NR == FNR { extra[$1]; next } NF >= 2 && ($NF in extra)' <(echo "$extra") <(echo "$listing") | c++filt | head -n 20)"
    fi
    echo "ok: $path exports only $*"
}

if [ "${1:-}" = "--build" ] || [ $# -eq 0 ]; then
    artefacts="${2:-build}/Zorna_artefacts/Release"
    check_binary "$artefacts/VST/Zorna64.so" VSTPluginMain main
    check_binary "$artefacts/VST3/Zorna64.vst3/Contents/x86_64-linux/Zorna64.so" GetPluginFactory ModuleEntry ModuleExit
else
    check_binary "$@"
fi
