#!/usr/bin/env bash
# Builds the project and reads the bundled sample through the command-line tool.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build
build/tools/orna read samples/cube.ply
