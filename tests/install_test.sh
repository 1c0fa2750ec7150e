#!/usr/bin/env bash
# The installed package, as a host programmer, a packager and a Python user get it.
#   install_test.sh host BUILD_DIR SOURCE_DIR          cmake --install into a temporary prefix, the
#                                                     installed tool run, and the example hosts in
#                                                     examples/ built against that prefix and run
#   install_test.sh deb BUILD_DIR SOURCE_DIR PYTHON    the Debian packages of `cpack`: their split,
#                                                     files and dependencies, lintian, and all of
#                                                     them unpacked into one fresh root where the
#                                                     tool, the example hosts and, when PYTHON is ON,
#                                                     `import orna` run
#   install_test.sh pip BUILD_DIR SOURCE_DIR PYTHON    `pip install ./python` without a registry into a
#                                                     fresh virtual environment of the interpreter
#                                                     PYTHON, then the package's pytest suite on that
#                                                     installed copy (in the environment ctest gives
#                                                     the suite); ORNA_WHEELS_DIR names another
#                                                     directory than ../shared/wheels for the wheel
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
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
module_dir=$(sed -n 's/^ORNA_VIEWER_MODULE_DIR:INTERNAL=//p' "$build/CMakeCache.txt")
[ -n "$module_dir" ] || fail "no viewer module directory in $build/CMakeCache.txt"

# BINARY loads the library of LIBDIR, not the build tree's.
loads_from() {
  local resolved
  resolved=$(ldd "$1" | awk '$1 == "libORNA_TOOL_PCL.so.0" { print $3 }')
  [ -n "$resolved" ] && [ "$(readlink -f "$resolved")" = "$(readlink -f "$2/libORNA_TOOL_PCL.so.0")" ] ||
    fail "$1 loads libORNA_TOOL_PCL.so.0 from '${resolved:-nowhere}', not from $2"
}
# The library of LIBDIR needs no window system, and finds its viewer module beside it: a host
# of the build tree run on it without a display reaches the viewer's display check.
check_viewer_module() {
  local libdir=$1 samples=$2 module=$1/$module_dir/libORNA_TOOL_PCL_viewer.so host=$build/tests/orna_viewer_host
  [ -f "$module" ] || fail "no viewer module $module"
  ! readelf -d "$libdir/libORNA_TOOL_PCL.so.0" | grep -E 'NEEDED.*(vtk|pcl_visualization|pcl_io|X11)' ||
    fail "$libdir/libORNA_TOOL_PCL.so.0 links what only its viewer needs"
  ! ldd "$module" | grep -q 'not found' || { ldd "$module" >&2; fail "$module lacks libraries"; }
  LD_LIBRARY_PATH="$libdir" loads_from "$host" "$libdir"
  env -u DISPLAY LD_LIBRARY_PATH="$libdir" "$host" "$samples/capture/facade.ply" >"$work/viewer.out" 2>&1 ||
    { cat "$work/viewer.out" >&2; fail "the viewer host failed on $libdir"; }
  expect "$work/viewer.out" $'\nERROR visualizar: no se puede abrir la pantalla\nvisualizar returned'
}
# A layer table as the tool prints it: every layer with the sample's 24576 points.
expect_table() {
  expect "$1" "4 layers"
  for row in "0 XYZ -" "1 REFLECTANCE reflectance" "2 RGB rgb" "3 THERMAL thermal"; do
    grep -qE "^ *${row// / +} +24576 " "$1" || { cat "$1" >&2; fail "no row '$row' with 24576 points"; }
  done
}
# The installed manual page (compressed, as man reads it) renders without a warning.
check_man_page() {
  [ -e "$1" ] || fail "no manual page $1"
  gzip -dc "$1" | sed -n 1p | grep -qF "\"ORNA_TOOL_PCL $version\"" || fail "$1 is not the page of version $version"
  command -v groff >/dev/null || return 0
  gzip -dc "$1" | groff -man -Tutf8 -ww -z 2>"$work/man.log" && [ ! -s "$work/man.log" ] ||
    { cat "$work/man.log" >&2; fail "$1 does not render cleanly"; }
}
# The installed tool TOOL finds the library of LIBDIR by itself and opens the samples of SAMPLES.
check_tool() {
  local tool=$1 libdir=$2 samples=$3
  loads_from "$tool" "$libdir"
  [ "$(env -u LD_LIBRARY_PATH "$tool" --version)" = "orna (ORNA_TOOL_PCL) $version" ] ||
    fail "$tool --version is not $version"
  env -u LD_LIBRARY_PATH "$tool" --quiet open "$samples/capture/facade.ply" >"$work/table.txt"
  expect_table "$work/table.txt"
  # Only its drawing module, found from the tool's own directory, draws: a snapshot on a private display.
  ! readelf -d "$tool" | grep -E 'NEEDED.*(vtk|pcl_visualization|pcl_io|GL)' || fail "$tool links what only its drawing needs"
  local drawing=$libdir/$module_dir/liborna_drawing.so
  [ -f "$drawing" ] || fail "no drawing module $drawing"
  ! ldd "$drawing" | grep -q 'not found' || { ldd "$drawing" >&2; fail "$drawing lacks libraries"; }
  env -u LD_LIBRARY_PATH -u DISPLAY "$tool" --quiet snapshot --size 160x120 "$samples/capture/facade.ply" \
    "$work/facade.png" >"$work/snapshot.out" 2>&1 || { cat "$work/snapshot.out" >&2; fail "$tool snapshot failed"; }
  expect "$work/snapshot.out" "4 tiles of 160x120"
}
# Host projects of their own (examples/), which see no package but the one installed in PREFIX.
check_example_hosts() {
  local prefix=$1 libdir=$2 samples=$3 host=$work/host generator=()
  command -v ninja >/dev/null && generator=(-G Ninja)
  run "$work/configure.log" cmake -S "$source/examples" -B "$host" "${generator[@]}" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_BUILD_TYPE=Release
  grep -q "^ORNA_TOOL_PCL_DIR:PATH=$libdir/cmake/ORNA_TOOL_PCL$" "$host/CMakeCache.txt" ||
    fail "the example found ORNA_TOOL_PCL elsewhere than in $prefix"
  run "$work/build.log" cmake --build "$host"
  loads_from "$host/layer_summary" "$libdir"
  "$host/layer_summary" "$samples/capture/facade.ply" >"$work/host.out" 2>"$work/host.err" ||
    { cat "$work/host.err" >&2; fail "the example host failed"; }
  expect "$work/host.out" "layers: 4, rgb 2, thermal 3"
  # Silent: the library's messages reach neither stream; a set that does not open says why.
  ! grep -q "Cargando fichero:" "$work/host.out" "$work/host.err" || fail "the example host is not silent"
  ! "$host/layer_summary" "$work/none.ply" >"$work/none.out" 2>"$work/none.err" || fail "a missing set loaded"
  expect "$work/none.err" "layer_summary: '$work/none.ply' cannot be opened: No such file or directory"
  # The facade's first point: the street's far left corner, as the sample generator puts it.
  expect "$work/host.out" "first thermal point: -6.000 1.000 0.000 colour "
  # A PCL filter straight on the library's clouds.
  loads_from "$host/voxel_layer" "$libdir"
  "$host/voxel_layer" "$samples/capture/facade.ply" 0.5 >"$work/voxel.out" 2>/dev/null || fail "the voxel host failed"
  expect "$work/voxel.out" "layer 3 THERMAL: 24576 points, "
  # Every layer holds the same points, so each grid keeps the same number of voxels, fewer than the points.
  voxels=$(sed -n 's/^layer [0-9] [A-Z]*: 24576 points, \([0-9]*\) voxels of 0.5$/\1/p' "$work/voxel.out" | sort -u)
  [ "$(grep -c '^layer' "$work/voxel.out")" = 4 ] && [ "$(grep -c . <<<"$voxels")" = 1 ] && [ "$voxels" -gt 0 ] && [ "$voxels" -lt 24576 ] ||
    { cat "$work/voxel.out" >&2; fail "the voxel grids disagree or keep every point"; }
}

# Debian packages: the names and file name of each, by component.
library_package=liborna-tool-pcl${version%%.*}
viewer_package=$library_package-viewer
# PACKAGE's files (dpkg-deb -c), directories left out, one path a line without the leading "./".
package_files() {
  dpkg-deb -c "$1" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }'
}
# Every dependency in DEPENDS (a Depends field) that is none of ours is satisfied by a package this
# machine has installed: the packages install where they were built.
check_dependencies_installable() {
  local package=$1 relation name op wanted installed alternative ok
  local -a relations alternatives
  IFS=',' read -ra relations <<<"$2"
  for relation in "${relations[@]}"; do
    IFS='|' read -ra alternatives <<<"$relation"
    ok=false
    for alternative in "${alternatives[@]}"; do
      read -r name op wanted <<<"${alternative//[()]/ }"
      case " ${packages[*]} " in *" $name "*) ok=true; break ;; esac
      installed=$({ dpkg-query -W -f='${Status} ${Version}' "$name" 2>/dev/null || true; } |
                  sed -n 's/^install ok installed //p')
      [ -n "$installed" ] || continue
      if [ -z "${op:-}" ] || dpkg --compare-versions "$installed" "$op" "$wanted"; then ok=true; break; fi
    done
    $ok || fail "$package depends on '$relation', which no installed package satisfies"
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
           "$prefix/share/ORNA_TOOL_PCL/samples/capture/facade.ply" "$prefix/share/ORNA_TOOL_PCL/samples/scan/facade.ptx"; do
    [ -e "$f" ] || fail "cmake --install did not put ${f#"$prefix"/} in place"
  done
  # Only packages carry a Debian changelog and copyright file.
  [ ! -e "$prefix/share/doc" ] || fail "cmake --install put Debian's documents into $prefix/share/doc"
  samples=$prefix/share/ORNA_TOOL_PCL/samples
  check_man_page "$prefix/share/man/man1/orna.1.gz"
  check_tool "$prefix/bin/orna" "$libdir" "$samples"
  check_viewer_module "$libdir" "$samples"
  check_example_hosts "$prefix" "$libdir" "$samples"
  echo "install_test: installed package, tool and example hosts OK"
  ;;
deb)
  with_python=$4
  command -v lintian >/dev/null || fail "lintian is not installed (scripts/setup.sh installs it)"
  run "$work/cpack.log" cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg"
  revision=$(sed -n '1s/^[^ ]* ([^)]*-\([^)-]*\)).*/\1/p' "$source/cmake/debian/changelog")
  debian_version=$version-$revision
  architecture=$(dpkg --print-architecture)
  packages=("$library_package" "$viewer_package" liborna-tool-pcl-dev orna)
  [ "$with_python" = ON ] && packages+=(python3-orna)
  [ "$(find "$work/pkg" -maxdepth 1 -name '*.deb' | wc -l)" = "${#packages[@]}" ] ||
    { ls "$work/pkg" >&2; fail "cpack made other packages than ${packages[*]}"; }
  declare -A deb
  for p in "${packages[@]}"; do
    deb[$p]=$work/pkg/${p}_${debian_version}_$architecture.deb
    [ -f "${deb[$p]}" ] || { ls "$work/pkg" >&2; fail "cpack made no $(basename "${deb[$p]}")"; }
    [ "$(dpkg-deb -f "${deb[$p]}" Package)" = "$p" ] || fail "${deb[$p]} is not the package $p"
    package_files "${deb[$p]}" >"$work/$p.files"
    for f in copyright changelog.Debian.gz; do
      expect "$work/$p.files" "usr/share/doc/$p/$f"
    done
    # The changelog's latest entry is this version.
    dpkg-deb --fsys-tarfile "${deb[$p]}" | tar -xOf - "./usr/share/doc/$p/changelog.Debian.gz" | gzip -dc | head -n 1 |
      grep -qF "($debian_version)" || fail "$p's changelog has no entry for $debian_version at its top"
  done
  # No file in two packages (dpkg would refuse the second).
  shared=$(cat "$work"/*.files | sort | uniq -d)
  [ -z "$shared" ] || fail "files in more than one package: $shared"
  # The split: the library alone, the files a build needs, the tool, the Python package.
  expect "$work/$library_package.files" "/libORNA_TOOL_PCL.so.0"
  ! grep -qE '\.so$|\.h$|cmake' "$work/$library_package.files" || fail "$library_package holds development files"
  expect "$work/$viewer_package.files" "/$module_dir/libORNA_TOOL_PCL_viewer.so"
  [ "$(grep -c . "$work/$viewer_package.files")" = 3 ] || fail "$viewer_package holds more than its module"
  [ "$(dpkg-deb -f "${deb[$library_package]}" Recommends)" = "$viewer_package" ] ||
    fail "$library_package does not recommend $viewer_package"
  for f in usr/include/ORNA_TOOL_PCL.h /libORNA_TOOL_PCL.so /cmake/ORNA_TOOL_PCL/ORNA_TOOL_PCLConfig.cmake; do
    expect "$work/liborna-tool-pcl-dev.files" "$f"
  done
  for f in usr/bin/orna "/$module_dir/liborna_drawing.so" usr/share/man/man1/orna.1.gz \
    usr/share/ORNA_TOOL_PCL/samples/capture/facade.THERMAL.ply; do
    expect "$work/orna.files" "$f"
  done
  if [ "$with_python" = ON ]; then
    expect "$work/python3-orna.files" "usr/lib/python3/dist-packages/orna/__init__.py"
    grep -qE '^usr/lib/python3/dist-packages/orna/_orna\.cpython-[^/]*\.so$' "$work/python3-orna.files" ||
      fail "python3-orna has no extension module in usr/lib/python3/dist-packages/orna"
  fi
  # Dependencies: the runtime libraries (found by dpkg-shlibdeps), never a -dev package but in -dev.
  for p in "${packages[@]}"; do
    depends=$(dpkg-deb -f "${deb[$p]}" Depends)
    echo "$p: Depends: $depends"
    check_dependencies_installable "$p" "$depends"
    [[ $p == *-dev ]] || [[ $depends != *-dev* ]] || fail "$p depends on a development package: $depends"
    [[ $p == "$library_package" ]] || [[ $depends == *"$library_package (= $debian_version)"* ]] ||
      fail "$p does not depend on $library_package (= $debian_version): $depends"
    case $p in
    "$library_package")
      wanted=(libc6 libstdc++6 libpcl-common1.13)
      [[ ! $depends =~ vtk|pcl-visualization|pcl-io|libx11|libboost-thread ]] ||
        fail "$p depends on what only its viewer needs: $depends" ;;
    "$viewer_package") wanted=(libc6 libpcl-visualization1.13 libx11-6 libboost-thread1.74.0) ;;
    liborna-tool-pcl-dev) wanted=("libpcl-dev (>= 1.13)") ;;
    orna) wanted=(libc6 libpcl-visualization1.13 libx11-6 "$viewer_package (= $debian_version)") ;;
    python3-orna) wanted=("python3 (>= " "python3 (<< " python3-numpy libc6) ;;
    esac
    for d in "${wanted[@]}"; do
      [[ ", $depends" == *", $d"* ]] || fail "$p's Depends lacks $d: $depends"
    done
  done
  # lintian: no error (its warnings are shown).
  lintian --fail-on error "${deb[@]}" >"$work/lintian.log" 2>&1 ||
    { cat "$work/lintian.log" >&2; fail "lintian found errors"; }
  grep -v '^running with root privileges' "$work/lintian.log" || true

  # One fresh root holding every package, as dpkg unpacks them, the machine's /usr untouched.
  root=$work/root
  for p in "${packages[@]}"; do
    dpkg-deb -x "${deb[$p]}" "$root"
  done
  libdir=$(dirname "$(find "$root" -name libORNA_TOOL_PCL.so.0 | head -n 1)")
  samples=$root/usr/share/ORNA_TOOL_PCL/samples
  check_man_page "$root/usr/share/man/man1/orna.1.gz"
  check_tool "$root/usr/bin/orna" "$libdir" "$samples"
  check_viewer_module "$libdir" "$samples"
  check_example_hosts "$root/usr" "$libdir" "$samples"
  if [ "$with_python" = ON ]; then
    # Debian's interpreter, which the package is for; the package and the library from the root only.
    site=$root/usr/lib/python3/dist-packages
    env -u PYTHONHOME PYTHONPATH="$site" LD_LIBRARY_PATH="$libdir" PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 -s -c '
import sys
import orna
capture_set = orna.open(sys.argv[1])
with open("/proc/self/maps") as maps:
    libraries = sorted({line.split()[-1] for line in maps if "libORNA_TOOL_PCL" in line})
print(orna.__file__, len(capture_set), *libraries)' "$samples/capture/facade.ply" >"$work/python.out" ||
      fail "python3 -c 'import orna' failed on python3-orna"
    [ "$(cat "$work/python.out")" = "$site/orna/__init__.py 4 $(readlink -f "$libdir/libORNA_TOOL_PCL.so.0")" ] ||
      fail "python3-orna did not open the samples from the root's package and library: $(cat "$work/python.out")"
  fi
  echo "install_test: Debian packages ${packages[*]} ($debian_version) OK"
  ;;
pip)
  python=$4
  wheels=${ORNA_WHEELS_DIR:-$source/../shared/wheels}
  shopt -s nullglob
  found=("$wheels"/scikit_build_core-*.whl)
  shopt -u nullglob
  if [ ${#found[@]} -eq 0 ]; then
    [ "${CI:-}" != true ] || fail "no scikit-build-core wheel in $wheels, which CI must have"
    echo "install_test: skipped: no scikit-build-core wheel in $wheels (a checkout beside the shared directory has one)"
    exit 77
  fi
  wheel=${found[-1]}
  # The README's offline way: the build requirements present (Debian's numpy and pybind11, that wheel).
  venv=$work/venv
  run "$work/venv.log" "$python" -m venv --system-site-packages "$venv"
  run "$work/backend.log" "$venv/bin/pip" install --no-index --no-deps --no-cache-dir "$wheel"
  jobs=$(nproc)
  run "$work/pip.log" env CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$((jobs < 4 ? jobs : 4))}" \
    "$venv/bin/pip" install --no-index --no-build-isolation --no-cache-dir "$source/python"
  package=$("$venv/bin/python" -c 'import sysconfig; print(sysconfig.get_paths()["platlib"])')/orna
  [ -f "$package/__init__.py" ] || { cat "$work/pip.log" >&2; fail "pip installed no package orna into $venv"; }
  installed=$("$venv/bin/python" -c 'import importlib.metadata as m; print(m.version("orna"))')
  [ "$installed" = "$version" ] || fail "pip installed orna $installed, the project is $version"
  # The suite on the installed copy: run outside the source tree, which the test of the package's place checks.
  cd "$work"
  env -u PYTHONPATH -u LD_LIBRARY_PATH ORNA_INSTALLED_PACKAGE="$package" \
    "$venv/bin/python" -m pytest -p no:cacheprovider -q "$source/python/tests" ||
    fail "the suite failed on the installed package"
  echo "install_test: pip install ./python into $venv and the suite on it OK"
  ;;
*)
  fail "usage: install_test.sh host|deb|pip BUILD_DIR SOURCE_DIR [PYTHON]"
  ;;
esac
