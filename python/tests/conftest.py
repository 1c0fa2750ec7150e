"""Shared fixtures: the samples, and the C++ side of the comparisons (orna_layer_dump)."""

import dataclasses
import os
import pathlib
import subprocess

import numpy as np
import pytest

REPOSITORY = pathlib.Path(__file__).resolve().parents[2]
BUILD = pathlib.Path(os.environ.get("ORNA_BUILD_DIR", REPOSITORY / "build"))
SAMPLES = pathlib.Path(os.environ.get("ORNA_SAMPLES_DIR", REPOSITORY / "samples"))
LAYER_DUMP = pathlib.Path(os.environ.get("ORNA_LAYER_DUMP", BUILD / "python" / "orna_layer_dump"))

# A sanitizer build preloads its runtime into the interpreter; the programs
# the tests start (the dump, the orna tool) carry their own, and only another
# interpreter gets it again (python_environment).
PRELOADED = os.environ.pop("LD_PRELOAD", None)


def python_environment():
    """The environment for another interpreter that imports the build's package."""
    environment = dict(os.environ)
    if PRELOADED:
        environment["LD_PRELOAD"] = PRELOADED
    return environment


# A point as the dump writes it: x y z float32, then r g b.
POINT = np.dtype([("xyz", "=f4", (3,)), ("rgb", "u1", (3,))])


@dataclasses.dataclass
class DumpedLayer:
    points: int
    description: object  # str, or None
    xyz: np.ndarray
    rgb: np.ndarray


@dataclasses.dataclass
class Dump:
    queries: object  # (hayRGB, hayThermal, hayReflectance, hayAcoustic) of a set, None for a layer alone
    layers: list
    messages: str  # what the library printed on standard output


def run_dump(directory, *arguments):
    """What the library's own accessors give for `arguments` (see layer_dump.cpp)."""
    if not LAYER_DUMP.exists():
        pytest.fail(f"{LAYER_DUMP} is not built (set ORNA_LAYER_DUMP, or run through ctest)")
    out = pathlib.Path(directory)
    out.mkdir(parents=True, exist_ok=True)
    done = subprocess.run([str(LAYER_DUMP), *map(str, arguments), str(out)], capture_output=True, check=True)
    lines = (out / "layers.txt").read_text().splitlines()
    queries = tuple(int(word) for word in lines[1].split()[1:]) if lines[1].startswith("queries ") else None
    layers = []
    for line in lines[1 if queries is None else 2:]:
        _, index, points, description = line.split(" ", 3)
        records = np.fromfile(out / f"layer-{index}.bin", dtype=POINT)
        assert len(records) == int(points)
        layers.append(DumpedLayer(int(points), None if description == "-" else description,
                                  records["xyz"], records["rgb"]))
    assert len(layers) == int(lines[0].split()[1])
    return Dump(queries, layers, done.stdout.decode("utf-8", "backslashreplace"))


def same_floats(a, b):
    """Equal bit for bit (NaNs included), shapes too."""
    a = np.ascontiguousarray(a, dtype=np.float32)
    b = np.ascontiguousarray(b, dtype=np.float32)
    return a.shape == b.shape and np.array_equal(a.view(np.uint32), b.view(np.uint32))


@pytest.fixture(scope="session")
def facade():
    """The sample capture set's base file, by absolute path."""
    return str(SAMPLES / "capture" / "facade.ply")


@pytest.fixture(scope="session")
def facade_dump(facade, tmp_path_factory):
    return run_dump(tmp_path_factory.mktemp("facade-dump"), "set", facade)


@pytest.fixture
def dump(tmp_path):
    counter = iter(range(1 << 30))
    return lambda *arguments: run_dump(tmp_path / f"dump-{next(counter)}", *arguments)
