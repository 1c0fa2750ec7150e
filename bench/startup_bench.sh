#!/usr/bin/env bash
# What a process pays for the library before it reads: a host reading a
# 1,000-point file, and `import orna`, each as whole processes, against the
# same built from BASE (by default the last commit before the library loaded
# its viewer as a module) into a second build directory, in the same run.
#   bench/startup_bench.sh BUILD_DIR [BASE] [REPS]
# BUILD_DIR is a configured and built tree of this checkout (the Python row
# needs ORNA_BUILD_PYTHON=ON in it); BASE is built with its build type.
set -euo pipefail
build=$(cd "$1" && pwd)
source=$(cd "$(dirname "$0")/.." && pwd)
base=${2:-$(git -C "$source" rev-list --reverse HEAD -- src/viewer/window_entry.cpp | head -n 1)^}
reps=${3:-31}
work=$(mktemp -d "${TMPDIR:-/tmp}/orna-startup-XXXXXX")
trap 'rm -rf "$work"' EXIT
type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
python=/usr/bin/python3

echo "baseline: $(git -C "$source" rev-parse --short "$base") ($base), built $type in $work/base-build"
mkdir "$work/base"
git -C "$source" archive "$base" | tar -x -C "$work/base"
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$work/base" -B "$work/base-build" "${generator[@]}" -DCMAKE_BUILD_TYPE="$type" -DORNA_BUILD_TESTS=OFF \
  -DORNA_BUILD_BENCH=OFF -DORNA_BUILD_FUZZ=OFF -DORNA_BUILD_PYTHON=ON -DPython_EXECUTABLE=$python >"$work/base.log" 2>&1 ||
  { cat "$work/base.log" >&2; exit 1; }
jobs=$(nproc)
cmake --build "$work/base-build" -j "$((jobs < 4 ? jobs : 4))" --target ORNA_TOOL_PCL orna_python >>"$work/base.log" 2>&1 ||
  { tail -n 40 "$work/base.log" >&2; exit 1; }

# The same host, compiled alike, against each library.
pcl=$(find /usr/include -maxdepth 1 -name 'pcl-1.*' | sort | tail -n 1)
for side in base now; do
  if [ $side = base ]; then tree=$work/base lib=$work/base-build; else tree=$source lib=$build; fi
  c++ -std=c++17 -O2 -I"$tree/include" -I"$pcl" -I/usr/include/eigen3 "$source/bench/startup_host.cpp" \
    -L"$lib" -lORNA_TOOL_PCL -Wl,-rpath,"$lib" -o "$work/host_$side"
done

"$python" - "$work/points.ply" <<'PY'
import sys
with open(sys.argv[1], "w") as f:
    f.write("ply\nformat ascii 1.0\nelement vertex 1000\nproperty float x\nproperty float y\nproperty float z\nend_header\n")
    for i in range(1000):
        f.write(f"{i * 0.01:.6f} {i % 7 * 0.5:.6f} {i % 13 * 0.25:.6f}\n")
PY

"$python" - "$work" "$build" "$reps" "$python" <<'PY'
import os, statistics, subprocess, sys, time
work, build, reps, python = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
site = {"base": f"{work}/base-build/python/site", "now": f"{build}/python/site"}
probe = ("import orna\n"
         "objects = {l.split()[-1] for l in open('/proc/self/maps') if '/' in l and '.so' in l.split()[-1]}\n"
         "rss = [l for l in open('/proc/self/status') if l.startswith('VmRSS:')][0].split()[1]\n"
         "import sys; print('import objects', len(objects), 'rss_kib', rss, file=sys.stderr)\n")
cases = {"host": lambda side: ([f"{work}/host_{side}", f"{work}/points.ply"], None)}
if os.path.isdir(site["now"]):
    cases["import orna"] = lambda side: ([python, "-c", probe], {**os.environ, "PYTHONPATH": site[side]})
else:
    print(f"no {site['now']}: the Python row needs ORNA_BUILD_PYTHON=ON in {build}")

def run(case, side):
    args, env = cases[case](side)
    start = time.perf_counter()
    done = subprocess.run(args, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    elapsed = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit(f"{case} ({side}) failed: {done.stderr}")
    return elapsed, done.stderr.strip().splitlines()

print(f"{os.cpu_count()} cores, {reps} repetitions, sides alternating")
for case in cases:
    times = {"base": [], "now": []}
    facts = {}
    for i in range(reps + 1):
        for side in (("base", "now") if i % 2 else ("now", "base")):
            elapsed, lines = run(case, side)
            if i > 0:  # the first round warms the page cache
                times[side].append(elapsed)
            facts[side] = lines
    for side in ("base", "now"):
        print(f"{case:12} {side:5} median {statistics.median(times[side]) * 1e3:7.1f} ms  "
              f"min {min(times[side]) * 1e3:7.1f} ms  " + "; ".join(facts[side]))
    ratio = statistics.median(times["now"]) / statistics.median(times["base"])
    limit = 0.4 if case == "host" else 0.5
    print(f"{case:12} now/base median ratio {ratio:.3f} (target <= {limit}: {'met' if ratio <= limit else 'NOT met'})")
PY
