#!/usr/bin/env bash
# Puts the example themes and "Default" (the built-in colours written out, a
# start for a theme of one's own; the Themes menu offers "Default" with or
# without it) into the user's data folder ("Themes" beside Settings.xml), where
# the plug-in reads them. A file that is already there is the
# user's and is never replaced.
#
#   install-themes.sh [themes folder]    (default: resources/themes of this tree)
set -euo pipefail
source_dir="${1:-$(dirname "$0")/../resources/themes}"

# The documents folder as the plug-in finds it: XDG_DOCUMENTS_DIR of the user's
# ~/.config/user-dirs.dirs when that folder exists, else ~/Documents.
documents="$HOME/Documents"
if [ -f "$HOME/.config/user-dirs.dirs" ]; then
    line=$(grep -E '^[[:space:]]*XDG_DOCUMENTS_DIR' "$HOME/.config/user-dirs.dirs" | head -n 1 || true)
    if [ -n "$line" ]; then
        value="${line#*=}"
        value="${value#"${value%%[![:space:]]*}"}"
        value="${value%"${value##*[![:space:]]}"}"
        value="${value#\"}"
        value="${value%\"}"
        value="${value//\$HOME/$HOME}"
        [ -d "$value" ] && documents="$value"
    fi
fi

themes_dir="$documents/Varnex/Zorna/Themes"
mkdir -p "$themes_dir"
for theme in "$source_dir"/*.xml; do
    [ -e "$theme" ] || continue
    target="$themes_dir/$(basename "$theme")"
    if [ -e "$target" ]; then
        echo "Kept the theme $target"
    else
        cp "$theme" "$target"
        echo "Installed the theme $target"
    fi
done
