#!/usr/bin/env bash
# The main job on the bundled samples: installs the Debian packages the build
# needs, builds, then with the orna tool opens the sample capture set (its
# layer table), converts the sample PTX scan and renders every layer into one
# PNG picture, headless. With --view it opens the layer viewer instead of the
# picture (that needs a display).
#   bash scripts/run-sample.sh [--view]
# ORNA_BUILD_DIR picks the build directory (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."

view=0
case "${1:-}" in
  "") ;;
  --view) view=1 ;;
  -h|--help) echo "usage: bash scripts/run-sample.sh [--view]"; exit 0 ;;
  *) echo "usage: bash scripts/run-sample.sh [--view]" >&2; exit 2 ;;
esac

build=${ORNA_BUILD_DIR:-build}
scripts/setup.sh "$build"
orna=$build/tools/orna

# A copy: the tool writes beside the files it is given (the converted scan).
run=$build/sample-run
rm -rf "$run"
mkdir -p "$run"
cp -r samples/capture samples/scan "$run"/

echo
echo "== orna open: the sample capture set, with the library's own messages =="
"$orna" open "$run/capture/facade.ply"

echo
echo "== orna convert: the sample PTX scan, coloured by intensity =="
"$orna" --quiet convert "$run/scan/facade.ptx"

echo
if [ "$view" -eq 1 ]; then
  echo "== orna view: 'z' shows the next layer, 'b' steps the background grey, 'q' closes =="
  "$orna" --quiet view "$run/capture/facade.ply"
else
  echo "== orna snapshot: every layer in one picture =="
  "$orna" --quiet snapshot "$run/capture/facade.ply" "$run/facade-layers.png"
  echo
  echo "picture: $(cd "$run" && pwd)/facade-layers.png"
fi
