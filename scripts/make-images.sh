#!/usr/bin/env bash
# Regenerates every PNG of the editor from its SVG source in
# editor/images/src/. The PNGs are committed and the build embeds them as
# they are; run this after editing a source and commit both. Running it
# again without an edit gives the same bytes.
# Needs rsvg-convert (Debian package librsvg2-bin).
set -euo pipefail

cd "$(dirname "$0")/../editor/images"

command -v rsvg-convert >/dev/null || {
    echo "make-images.sh: rsvg-convert is missing (apt-get install librsvg2-bin)" >&2
    exit 1
}

# name (= resource name without _png), width, height in pixels
pictures=(
    "sorvane_warning              538 538"
    "sorvane2_logo_interface_sm   635 208"
    "sorvane2_text_sm             950 212"
    "obrenta_side_transp_sm       394 102"
    "vst_logo                     693 441"
    "sorvane_load                 104 104"
    "sorvane_play                 499 499"
    "sorvane_stop                 499 499"
    "sorvane_rewind               256 256"
    "randomize_button             104  47"
    "drag_button                  224 132"
    "sorvane_save                  68  68"
    "sorvane_cancel                72  72"
)

for entry in "${pictures[@]}"; do
    read -r name width height <<<"$entry"
    src="src/$name.svg"
    [[ -f "$src" ]] || { echo "make-images.sh: $src is missing" >&2; exit 1; }
    # Written to a temporary file first so an interrupted run never leaves a
    # half-written PNG behind.
    rsvg-convert --format=png --width="$width" --height="$height" \
        --output="$name.png.tmp" "$src"
    mv -f "$name.png.tmp" "$name.png"
    echo "$name.png  ${width}x${height}"
done
