#!/usr/bin/env bash
# The README's pictures of a map made in the other editor and lit where it stands: its own
# renderer (tmxrasterizer) draws examples/tiled/cellar.tmx as that editor shows it, light
# objects and all, then the map `vorlane-tool bake` gives back, as a game shows it.
set -euo pipefail
cd "$(dirname "$0")/.."
bin="${1:-build}/bin"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lit" docs
"$bin/vorlane-tool" bake examples/tiled/cellar.tmx -o "$work/lit/cellar.tmx" --width 512 --height 512 --soft --quiet
export QT_QPA_PLATFORM=offscreen
tmxrasterizer examples/tiled/cellar.tmx docs/tiled-before.png 2>/dev/null
tmxrasterizer --hide-layer Lights "$work/lit/cellar.tmx" docs/tiled-after.png 2>/dev/null
echo "examples: docs/tiled-before.png, docs/tiled-after.png made again"
