#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs (only the missing ones),
# then configures and builds: `setup.sh --preset NAME` with a preset of
# CMakePresets.json, else into build/ (or the directory given as $1, with any
# further arguments passed to cmake).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(g++ clang libclang-rt-14-dev cmake ninja-build pkg-config libpcl-dev libfast-float-dev libeigen3-dev
          libboost-dev libboost-thread-dev libboost-chrono-dev libx11-dev libgtest-dev libjsoncpp-dev
          locales xvfb xauth xdotool libgl1-mesa-dri dpkg-dev file binutils clang-format clang-tidy)
# The tests' oracle for the ACL and extended attributes a replaced output keeps.
packages+=(acl attr)
# The Python package: its headers, its virtual environment, numpy, pytest and pybind11.
packages+=(python3-dev python3-venv python3-numpy python3-pytest pybind11-dev)
# pip install ./python without a registry: the build requirements besides scikit-build-core's wheel.
packages+=(python3-pybind11 python3-packaging python3-pathspec)
# The Debian packages' check.
packages+=(lintian)
# The layout check of its Python files.
packages+=(python3-autopep8)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "setup: installing ${missing[*]}"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

# A preset of CMakePresets.json, or a build directory and cmake's arguments.
[ "${1:-}" = "--packages-only" ] && exit 0
if [ "${1:-}" = "--preset" ]; then
  cmake --preset "$2"
  cmake --build --preset "$2"
  exit 0
fi
build_dir=${1:-build}
shift || true
cmake -S . -B "$build_dir" -G Ninja "$@"
cmake --build "$build_dir"
