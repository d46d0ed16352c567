#!/usr/bin/env bash
# The engine library and what it stands on (engine/, platform/, tarn's DSP
# kernels) include nothing from the layers above them: the processor, files,
# scripting, widgets, editing, the windows, hosting, the self-check and the
# compiled-in resources. Lists every offending include and fails when there is one.
#
#   check-engine-includes.sh <source root>
set -euo pipefail
root="${1:?usage: $0 <source root>}"
cd "$root"
above='processor|files|scripting|widgets|editing|editor|sampleeditor|host|selfcheck|resources|ZornaResources'
sources=$(find engine platform tarn -maxdepth 3 \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) \
    -not -path 'platform/vst2sdk/*' -not -path 'tarn/debugger/*' -not -name 'tarn_UnitTesting.*' | sort)
if offending=$(grep -nE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[\"<](\.\./)*($above)[/.]" $sources); then
    echo "the engine includes from the layers above it:" >&2
    echo "$offending" >&2
    exit 1
fi
echo "engine, platform and tarn kernels: $(echo "$sources" | wc -l) files include nothing from above"
