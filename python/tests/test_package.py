"""The package itself: the names it offers, and which copy of it the suite runs on."""

import os
import pathlib
import subprocess
import sys

import orna
from conftest import BUILD, SAMPLES, python_environment


def test_the_namespace_holds_the_api_and_nothing_else():
    public = {name for name in dir(orna) if not name.startswith("_")}
    assert public == set(orna.__all__)


def test_the_suite_runs_on_the_package_it_means():
    """The build tree's package, or the installed copy that the pip install test names: never
    the sources, nor a mix of one copy's modules and another's extension."""
    expected = pathlib.Path(os.environ.get("ORNA_INSTALLED_PACKAGE") or BUILD / "python" / "site" / "orna")
    package = pathlib.Path(orna.__file__).resolve().parent
    assert package == expected.resolve()
    assert pathlib.Path(orna._orna.__file__).resolve().parent == package


def test_an_import_that_reads_loads_no_window_system_and_numpy_comes_with_the_first_array():
    """What `import orna` costs: the library without its viewer (VTK, X), and NumPy, most of an
    import's time, only once an array is made."""
    program = (
        "import sys, orna\n"
        "imported = 'numpy' in sys.modules\n"
        "points = orna.open(sys.argv[1]).thermal.xyz\n"
        "print(imported, 'numpy' in sys.modules, type(points).__module__, points.shape)\n"
        "print(*sorted({line.split()[-1].rsplit('/', 1)[-1] for line in open('/proc/self/maps') if '.so' in line}))\n"
    )
    done = subprocess.run([sys.executable, "-c", program, str(SAMPLES / "capture" / "facade.ply")],
                          capture_output=True, text=True, env=python_environment(), check=True)
    arrays, objects = done.stdout.splitlines()
    assert arrays == "False True numpy (24576, 3)"
    objects = objects.split()
    assert [name for name in objects if name.startswith("libORNA_TOOL_PCL.so")], objects
    unwanted = ("libvtk", "libpcl_visualization", "libpcl_io", "libX11", "libORNA_TOOL_PCL_viewer")
    assert [name for name in objects if name.startswith(unwanted)] == []
