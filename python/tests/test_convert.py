"""orna.convert: the library's conversion with its options, checked against ptx2ply and the scan's own numbers."""

import shutil
import signal
import subprocess
import sys
import time

import numpy as np
import pytest

import orna
import ply_bytes
from conftest import LAYER_DUMP, SAMPLES, python_environment

SCAN = SAMPLES / "scan" / "facade.ptx"


def scan_copy(directory, name="facade.ptx"):
    directory.mkdir(exist_ok=True)
    return str(shutil.copyfile(SCAN, directory / name))


def two_scans(directory, shift):
    """The sample scan twice in one file, the second one's transform moved by `shift` metres along x."""
    lines = SCAN.read_bytes().splitlines(keepends=True)
    second = list(lines)
    x, y, z, w = second[9].split()
    second[9] = b"%.6f %s %s %s\n" % (float(x) + shift, y, z, w)
    path = directory / "two.ptx"
    path.write_bytes(b"".join(lines + second))
    return str(path)


def points_of(path):
    return orna.read_layer(path).xyz


@pytest.mark.parametrize("rgb", [False, True], ids=["intensity_colours", "scan_colours"])
def test_default_options_write_what_ptx2ply_writes(rgb, tmp_path):
    ours, theirs = scan_copy(tmp_path / "ours"), scan_copy(tmp_path / "theirs")
    result = orna.convert(ours, rgb=rgb)
    subprocess.run([str(LAYER_DUMP), "ptx2ply", theirs, "0" if rgb else "1"], check=True, capture_output=True)
    assert open(ours + ".ply", "rb").read() == open(theirs + ".ply", "rb").read()
    columns, rows = (int(line) for line in SCAN.read_text().splitlines()[:2])
    _, written, _, _ = ply_bytes.header(result.output)
    assert result == orna.Conversion(ours + ".ply", 1, columns * rows, written, 1, 0)


def test_registered_applies_the_scans_transform(tmp_path):
    scan = scan_copy(tmp_path)
    local = points_of(orna.convert(scan, output=str(tmp_path / "local.ply")).output)
    world = points_of(orna.convert(scan, registered=True, output=str(tmp_path / "world.ply")).output)
    # The sample's transform is the identity moved up to the scanner's height (its last row).
    translation = np.array(SCAN.read_text().splitlines()[9].split()[:3], dtype=np.float64)
    assert np.allclose(world.astype(np.float64) - local, translation, atol=2e-6)
    assert not (tmp_path / "facade.ptx.ply").exists()


@pytest.mark.parametrize("all_scans, registered, scans, shift", [(False, False, 1, None), (True, False, 2, 0.0),
                                                                 (True, True, 2, 10.0)],
                         ids=["first_scan_only", "every_scan_as_scanned", "every_scan_registered"])
def test_every_scan_of_a_file(all_scans, registered, scans, shift, tmp_path):
    result = orna.convert(two_scans(tmp_path, 10.0), all_scans=all_scans, registered=registered)
    one = 160 * 100
    assert (result.scans, result.written_points) == (scans, scans * one)
    xyz = points_of(result.output).astype(np.float64)
    if shift is not None:
        assert np.allclose(xyz[one:] - xyz[:one], [shift, 0.0, 0.0], atol=2e-6)


def not_a_scan(tmp_path):
    bad = tmp_path / "notes.ptx"
    bad.write_bytes(b"these are no column and row counts\n")
    return bad, tmp_path / "out.ply"


def no_output_directory(tmp_path):
    return scan_copy(tmp_path), tmp_path / "missing" / "out.ply"


@pytest.mark.parametrize("make", [not_a_scan, no_output_directory], ids=["not_a_scan", "no_output_directory"])
def test_a_failed_conversion_names_the_file_and_leaves_nothing(make, tmp_path):
    scan, output = make(tmp_path)
    before = sorted(tmp_path.rglob("*"))
    with pytest.raises(OSError) as raised:
        orna.convert(scan, output=output)
    assert str(scan) in str(raised.value) and not str(raised.value).startswith("[Errno None]")
    assert sorted(tmp_path.rglob("*")) == before


def test_ctrl_c_stops_a_long_conversion_at_once_and_keeps_the_earlier_output(tmp_path):
    """SIGINT during a conversion: KeyboardInterrupt within half a second, the earlier output as it was, no temporary."""
    header = "1000\n4000\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n"
    block = "".join(f"{i % 97}.125 -{i % 89}.5 {i % 83}.75 0.{i % 1000:03d}\n" for i in range(1000))
    scan = tmp_path / "long.ptx"
    scan.write_text(header + block * 4000)
    earlier = tmp_path / "long.ptx.ply"
    earlier.write_bytes(b"the earlier output\n")
    program = (
        "import sys, time, orna\n"
        "print('converting', flush=True)\n"
        "try:\n"
        "    orna.convert(sys.argv[1])\n"
        "    print('finished', time.monotonic(), flush=True)\n"
        "except KeyboardInterrupt:\n"
        "    print('interrupted', time.monotonic(), flush=True)\n"
    )
    child = subprocess.Popen([sys.executable, "-c", program, str(scan)], stdout=subprocess.PIPE, text=True,
                             env=python_environment())
    try:
        assert child.stdout.readline() == "converting\n"
        time.sleep(0.05)  # into the conversion, which takes seconds
        sent = time.monotonic()
        child.send_signal(signal.SIGINT)
        outcome, when = child.stdout.readline().split()
    finally:
        child.kill()
        child.wait()
    assert outcome == "interrupted"
    assert float(when) - sent < 0.5
    assert earlier.read_bytes() == b"the earlier output\n"
    assert [p.name for p in tmp_path.iterdir() if p.name.startswith(".orna-tmp")] == []
