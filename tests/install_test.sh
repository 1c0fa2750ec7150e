#!/usr/bin/env bash
# The installed package, as a host programmer gets it.
#   install_test.sh host BUILD_DIR SOURCE_DIR   cmake --install into a temporary prefix, the
#                                              installed tool run, and the example host in
#                                              examples/ built against that prefix and run
#   install_test.sh deb BUILD_DIR SOURCE_DIR    the Debian package of `cpack -G DEB`: its
#                                              files, its dependencies, its tool run unpacked
set -euo pipefail
mode=$1 build=$(cd "$2" && pwd) source=$(cd "$3" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/orna-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "install_test: $*" >&2; exit 1; }
run() {  # run LOG COMMAND...: the command's output is shown only when it fails
  local log=$1; shift
  "$@" >"$log" 2>&1 || { cat "$log" >&2; fail "failed: $*"; }
}
expect() {  # expect FILE TEXT
  grep -qF -- "$2" "$1" || { cat "$1" >&2; fail "'$2' not in the output above"; }
}
# BINARY loads the library of LIBDIR, not the build tree's.
loads_from() {
  local resolved
  resolved=$(ldd "$1" | awk '$1 == "libORNA_TOOL_PCL.so.0" { print $3 }')
  [ -n "$resolved" ] && [ "$(readlink -f "$resolved")" = "$(readlink -f "$2/libORNA_TOOL_PCL.so.0")" ] ||
    fail "$1 loads libORNA_TOOL_PCL.so.0 from '${resolved:-nowhere}', not from $2"
}
# A layer table as the tool prints it: every layer with the sample's 24576 points.
expect_table() {
  expect "$1" "4 layers"
  for row in "0 XYZ -" "1 REFLECTANCE reflectance" "2 RGB rgb" "3 THERMAL thermal"; do
    grep -qE "^ *${row// / +} +24576 " "$1" || { cat "$1" >&2; fail "no row '$row' with 24576 points"; }
  done
}

case $mode in
host)
  prefix=$work/prefix
  run "$work/install.log" cmake --install "$build" --prefix "$prefix"
  lib=$(find "$prefix" -name 'libORNA_TOOL_PCL.so' | head -n 1)
  [ -n "$lib" ] || fail "cmake --install put no libORNA_TOOL_PCL.so in $prefix"
  libdir=$(dirname "$lib")
  for f in "$prefix/include/ORNA_TOOL_PCL.h" "$libdir/cmake/ORNA_TOOL_PCL/ORNA_TOOL_PCLConfig.cmake" \
           "$libdir/cmake/ORNA_TOOL_PCL/ORNA_TOOL_PCLConfigVersion.cmake" "$prefix/bin/orna" \
           "$prefix/share/ORNA_TOOL_PCL/samples/capture/facade.ply" "$prefix/share/ORNA_TOOL_PCL/samples/scan/facade.ptx" \
           "$prefix/share/man/man1/orna.1"; do
    [ -e "$f" ] || fail "cmake --install did not put ${f#"$prefix"/} in place"
  done
  samples=$prefix/share/ORNA_TOOL_PCL/samples
  # The manual page renders without a warning.
  if command -v groff >/dev/null; then
    groff -man -Tutf8 -ww -z "$prefix/share/man/man1/orna.1" 2>"$work/man.log" && [ ! -s "$work/man.log" ] ||
      { cat "$work/man.log" >&2; fail "orna.1 does not render cleanly"; }
  fi

  # The installed tool finds the installed library by itself.
  loads_from "$prefix/bin/orna" "$libdir"
  env -u LD_LIBRARY_PATH "$prefix/bin/orna" --quiet open "$samples/capture/facade.ply" >"$work/table.txt"
  expect_table "$work/table.txt"

  # A host project of its own, which sees no package but the installed one.
  generator=()
  command -v ninja >/dev/null && generator=(-G Ninja)
  run "$work/configure.log" cmake -S "$source/examples" -B "$work/host" "${generator[@]}" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_BUILD_TYPE=Release
  grep -q "^ORNA_TOOL_PCL_DIR:PATH=$libdir/cmake/ORNA_TOOL_PCL$" "$work/host/CMakeCache.txt" ||
    fail "the example found ORNA_TOOL_PCL elsewhere than in $prefix"
  run "$work/build.log" cmake --build "$work/host"
  loads_from "$work/host/layer_summary" "$libdir"
  "$work/host/layer_summary" "$samples/capture/facade.ply" >"$work/host.out" || fail "the example host failed"
  expect "$work/host.out" "Cargando fichero:"
  expect "$work/host.out" "layers: 4, rgb 2, thermal 3"
  # The facade's first point: the street's far left corner, as the sample generator puts it.
  expect "$work/host.out" "first thermal point: -6.000 1.000 0.000 colour "
  # A PCL filter straight on the library's clouds.
  loads_from "$work/host/voxel_layer" "$libdir"
  "$work/host/voxel_layer" "$samples/capture/facade.ply" 0.5 >"$work/voxel.out" 2>/dev/null || fail "the voxel host failed"
  expect "$work/voxel.out" "layer 3 THERMAL: 24576 points, "
  # Every layer holds the same points, so each grid keeps the same number of voxels, fewer than the points.
  voxels=$(sed -n 's/^layer [0-9] [A-Z]*: 24576 points, \([0-9]*\) voxels of 0.5$/\1/p' "$work/voxel.out" | sort -u)
  [ "$(grep -c '^layer' "$work/voxel.out")" = 4 ] && [ "$(grep -c . <<<"$voxels")" = 1 ] && [ "$voxels" -gt 0 ] && [ "$voxels" -lt 24576 ] ||
    { cat "$work/voxel.out" >&2; fail "the voxel grids disagree or keep every point"; }
  echo "install_test: installed package, tool and example host OK"
  ;;
deb)
  run "$work/cpack.log" cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg"
  deb=$(find "$work/pkg" -maxdepth 1 -name '*.deb' | head -n 1)
  [ -n "$deb" ] || { cat "$work/cpack.log" >&2; fail "cpack made no .deb"; }
  dpkg-deb -c "$deb" >"$work/contents.txt"
  for f in ./usr/bin/orna ./usr/share/man/man1/orna.1 ./usr/include/ORNA_TOOL_PCL.h /libORNA_TOOL_PCL.so.0 /cmake/ORNA_TOOL_PCL/ORNA_TOOL_PCLConfig.cmake \
           ./usr/share/ORNA_TOOL_PCL/samples/capture/facade.THERMAL.ply; do
    expect "$work/contents.txt" "$f"
  done
  [ "$(dpkg-deb -f "$deb" Package)" = orna-tool-pcl ] || fail "package name is not orna-tool-pcl"
  depends=$(dpkg-deb -f "$deb" Depends)
  # Ours, then what dpkg-shlibdeps found the binaries linked to.
  for d in libpcl-dev libc6 libpcl-common; do
    [[ $depends == *"$d"* ]] || fail "Depends lacks $d: $depends"
  done
  dpkg-deb -x "$deb" "$work/root"
  loads_from "$work/root/usr/bin/orna" "$(dirname "$(find "$work/root" -name libORNA_TOOL_PCL.so.0 | head -n 1)")"
  env -u LD_LIBRARY_PATH "$work/root/usr/bin/orna" --quiet open "$work/root/usr/share/ORNA_TOOL_PCL/samples/capture/facade.ply" \
    >"$work/table.txt"
  expect_table "$work/table.txt"
  echo "install_test: Debian package $(basename "$deb") OK"
  ;;
*)
  fail "usage: install_test.sh host|deb BUILD_DIR SOURCE_DIR"
  ;;
esac
