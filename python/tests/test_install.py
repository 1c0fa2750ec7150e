"""The package as a wheel lays it out (CMake's "python" component, which scikit-build-core installs),
working from a bare directory with nothing of the build tree."""

import json
import os
import subprocess
import sys

import pytest

from conftest import BUILD, SAMPLES

CMAKE = os.environ.get("ORNA_CMAKE", "cmake")

PROBE = """
import json, sys
import orna
from orna import _snapshot
capture_set = orna.open(sys.argv[1])
with open("/proc/self/maps") as maps:
    libraries = sorted({line.split()[-1] for line in maps if "libORNA_TOOL_PCL" in line})
print(json.dumps({"package": orna.__file__, "layers": len(capture_set), "libraries": libraries,
                  "tool": _snapshot.find_tool()}))
"""


@pytest.mark.skipif(bool(os.environ.get("ORNA_SANITIZE")), reason="an outside interpreter has no sanitizer runtime")
def test_the_installed_package_runs_on_its_own(tmp_path):
    prefix = tmp_path / "site"
    subprocess.run([CMAKE, "--install", str(BUILD), "--component", "python", "--prefix", str(prefix)],
                   check=True, capture_output=True)
    environment = {k: v for k, v in os.environ.items() if not k.startswith(("LD_", "PYTHON"))}
    environment["PYTHONPATH"] = str(prefix)
    # The interpreter the virtual environment was made from: it has no path into the build tree.
    done = subprocess.run([sys._base_executable, "-s", "-c", PROBE, str(SAMPLES / "capture" / "facade.ply")],
                          env=environment, capture_output=True, check=True, cwd=tmp_path)
    facts = json.loads(done.stdout)
    package = prefix / "orna"
    assert facts["package"] == str(package / "__init__.py")
    assert facts["layers"] == 4
    [library] = facts["libraries"]
    assert library.startswith(str(package) + os.sep) and library.endswith("/libORNA_TOOL_PCL.so.0")
    assert facts["tool"] == str(package / "bin" / "orna")
    # The tool beside the package finds the package's library too.
    help_text = subprocess.run([facts["tool"], "--help"], env=environment, capture_output=True, check=True).stdout
    assert help_text.startswith(b"usage: orna")
