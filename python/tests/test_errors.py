"""What each bad call raises: an OSError naming an unusable file, ValueError for a bad argument."""

import os

import numpy as np
import pytest

import orna
from conftest import SAMPLES

PLY_HEADER = (b"ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\nproperty float z\n"
              b"end_header\n")


def missing(tmp):
    return str(tmp / "missing.ply")


def directory(tmp):
    path = tmp / "folder.ply"
    path.mkdir()
    return str(path)


def not_ply(tmp):
    path = tmp / "junk.ply"
    path.write_bytes(b"solid cube\nfacet normal 0 0 1\n")
    return str(path)


def fifo(tmp):
    path = tmp / "pipe.ply"
    os.mkfifo(path)
    return str(path)


def wrong_name(tmp):
    path = tmp / "points.txt"
    path.write_bytes(PLY_HEADER + b"1 2 3\n")
    return str(path)


def sample(tmp):
    return str(SAMPLES / "capture" / "facade.ply")


def scan(tmp):
    return str(SAMPLES / "scan" / "facade.ptx")


# (id, file maker, call, exception, the message names the file)
CASES = [
    ("open_missing", missing, lambda p: orna.open(p), FileNotFoundError, True),
    ("open_directory", directory, lambda p: orna.open(p), IsADirectoryError, True),
    ("open_not_ply", not_ply, lambda p: orna.open(p), OSError, True),
    ("open_fifo", fifo, lambda p: orna.open(p), OSError, True),
    ("open_name_not_ply", wrong_name, lambda p: orna.open(p), ValueError, True),
    ("open_nul_in_path", sample, lambda p: orna.open(p + "\0.ply"), ValueError, False),
    ("open_no_threads", sample, lambda p: orna.open(p, threads=0), ValueError, False),
    ("open_negative_threads", sample, lambda p: orna.open(p, threads=-2), ValueError, False),
    ("open_threads_not_a_number", sample, lambda p: orna.open(p, threads="2"), TypeError, False),
    ("open_path_not_a_path", sample, lambda p: orna.open(42), TypeError, False),
    ("read_layer_missing", missing, lambda p: orna.read_layer(p), FileNotFoundError, True),
    ("read_layer_directory", directory, lambda p: orna.read_layer(p), IsADirectoryError, True),
    ("read_layer_not_ply", not_ply, lambda p: orna.read_layer(p), OSError, True),
    ("convert_missing", missing, lambda p: orna.convert(p), FileNotFoundError, True),
    ("convert_directory", directory, lambda p: orna.convert(p), IsADirectoryError, True),
    ("convert_onto_itself", scan, lambda p: orna.convert(p, output=p), ValueError, True),
    ("snapshot_missing", missing, lambda p: orna.snapshot(p, p + ".png"), FileNotFoundError, True),
    ("snapshot_not_png", sample, lambda p: orna.snapshot(p, "picture.jpg"), ValueError, False),
    ("snapshot_no_tool", sample, lambda p: orna.snapshot(p, "x.png", executable=p + ".absent"), FileNotFoundError,
     True),
    ("ramp_text", sample, lambda p: orna.ramp(["0.5"]), ValueError, False),
    ("ramp_complex", sample, lambda p: orna.ramp(np.array([0.5j])), ValueError, False),
    ("ramp_objects", sample, lambda p: orna.ramp([object()]), ValueError, False),
    ("set_unknown_description", sample, lambda p: orna.open(p)["ACOUSTIC"], KeyError, False),
    ("set_index_beyond", sample, lambda p: orna.open(p)[4], IndexError, False),
    ("set_unknown_kind", sample, lambda p: orna.open(p).find("geometry"), ValueError, False),
]


@pytest.mark.parametrize("make, call, expected, names_file", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_bad_calls_raise(make, call, expected, names_file, tmp_path):
    path = make(tmp_path)
    with pytest.raises(expected) as raised:
        call(path)
    # The precise type, not a broader one that happens to match (an OSError case must not be a ValueError...).
    assert isinstance(raised.value, expected)
    text = str(raised.value)
    if names_file:
        assert path in text
    assert not text.startswith("[Errno None]")  # an OSError given a filename alone prints no reason


def truncated_binary(tmp):
    data = (SAMPLES / "capture" / "facade.RGB.ply").read_bytes()
    path = tmp / "cut.ply"
    path.write_bytes(data[: len(data) // 2 + 7])
    return path


def huge_count(tmp):
    path = tmp / "huge.ply"
    path.write_bytes(PLY_HEADER.replace(b"vertex 1", b"vertex 4000000000") + b"1 2 3\n4 5 6\n")
    return path


def header_only(tmp):
    path = tmp / "header.ply"
    path.write_bytes(PLY_HEADER.replace(b"end_header\n", b""))
    return path


# Damaged files load what they hold, no more, and the interpreter lives on.
@pytest.mark.parametrize("make, most", [(truncated_binary, 24576 // 2), (huge_count, 2), (header_only, 0)],
                         ids=["truncated_binary", "count_beyond_the_file", "no_end_of_header"])
def test_damaged_files_load_what_they_hold(make, most, tmp_path):
    path = make(tmp_path)
    layer = orna.read_layer(path)
    # Records read are bounded by the data, the stand-ins for missing lines by max(2^20, the file's size / 32),
    # whatever the header claims.
    assert layer.points_read <= most and layer.points <= layer.points_read + max(2**20, path.stat().st_size // 32)
    assert layer.xyz.shape == (layer.points, 3)
