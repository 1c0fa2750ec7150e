"""Survey files kept whole: orna.open converts only the scans that need it, orna.convert counts every scan of a
file and the points without a return it drops, on small scans written here and on third-party ones."""

import os
import pathlib
import shutil

import pytest

import orna
from conftest import REPOSITORY

FIXTURES = REPOSITORY / "tests" / "fixtures" / "ptx"
HEADER = "100 200 10\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n100 200 10 1\n"


def scan_text(columns, rows, points):
    """A scan of columns x rows, moved by (100, 200, 10)."""
    return f"{columns}\n{rows}\n{HEADER}" + "".join(p + "\n" for p in points)


TWO = scan_text(2, 1, ["1 2 3 0.25", "4 5 6 0.75"])
NO_RETURNS = scan_text(2, 2, ["0 0 0 0.5", "1 2 3 0.2", "0 0 0 0.5", "4 5 6 0.8"])
OWN = b"ply\nformat ascii 1.0\nelement vertex 1\nproperty float x\nproperty float y\nproperty float z\nend_header\n9 9 9\n"


def survey(directory, earlier):
    """site.ply and site.ptx, and a surveyor's own site.ptx.ply `earlier` seconds before the scan (None: none)."""
    (directory / "site.ply").write_bytes(OWN)
    scan = directory / "site.ptx"
    scan.write_text(TWO)
    output = directory / "site.ptx.ply"
    if earlier is not None:
        output.write_bytes(OWN)
        when = scan.stat().st_mtime_ns - earlier * 1_000_000_000
        os.utime(output, ns=(when, when))
    return output


@pytest.mark.parametrize("keywords, earlier, rewritten", [
    ({}, None, True),
    ({}, 5, True),
    ({}, 0, False),
    ({}, -5, False),
    ({"convert": "when_needed"}, -5, False),
    ({"convert": "always"}, -5, True),
    ({"convert": "never"}, 5, False),
    ({"convert_ptx": False}, 5, False),
    ({"convert_ptx": False, "convert": "never"}, None, False),
], ids=["missing", "older", "same_time", "newer", "when_needed_newer", "always_newer", "never_older",
        "convert_ptx_false_older", "both_say_never"])
def test_open_converts_only_what_needs_it(keywords, earlier, rewritten, tmp_path):
    output = survey(tmp_path, earlier)
    with orna.capture() as log:
        opened = orna.open(tmp_path / "site.ply", **keywords)
    if earlier is None:
        assert output.exists() == rewritten
    else:
        assert (output.read_bytes() != OWN) == rewritten
    # The conversion is the library's, messages and all; a kept scan says so.
    assert ("Fichero out: " in log.text) == rewritten
    assert len(opened) == (1 if earlier is None else 2)


@pytest.mark.parametrize("keywords, error", [
    ({"convert": "sometimes"}, ValueError),
    ({"convert": 1}, TypeError),
    ({"convert_ptx": False, "convert": "always"}, ValueError),
], ids=["unknown_name", "not_a_name", "opposite_requests"])
def test_conversion_requests_it_cannot_follow(keywords, error, tmp_path):
    output = survey(tmp_path, 5)
    with pytest.raises(error):
        orna.open(tmp_path / "site.ply", **keywords)
    assert output.read_bytes() == OWN


def multi(*scans):
    return "\n".join(scans)


@pytest.mark.parametrize("text, all_scans, scans, in_file, written", [
    (TWO, False, 1, 1, 2),
    (multi(TWO, scan_text(1, 1, ["7 8 9 0.5"])), False, 1, 2, 2),
    (multi(TWO, scan_text(1, 1, ["7 8 9 0.5"]), scan_text(1, 2, ["1 1 1 0", "2 2 2 1"])), False, 1, 3, 2),
    (multi(TWO, scan_text(1, 1, ["7 8 9 0.5"]), scan_text(1, 2, ["1 1 1 0", "2 2 2 1"])), True, 3, 3, 5),
], ids=["one_scan", "first_of_two", "first_of_three", "all_of_three"])
def test_convert_counts_the_scans_a_file_holds(text, all_scans, scans, in_file, written, tmp_path):
    scan = tmp_path / "site.ptx"
    scan.write_text(text)
    result = orna.convert(scan, all_scans=all_scans)
    assert (result.scans, result.scans_in_file, result.written_points) == (scans, in_file, written)


@pytest.mark.parametrize("registered, missing, written, dropped", [
    (False, None, 4, 0),
    (False, "drop", 2, 2),
    (True, None, 2, 2),
    (True, "keep", 4, 0),
], ids=["scan_coordinates_keep", "drop_missing", "registered_drops", "keep_missing"])
def test_convert_drops_the_points_without_a_return_as_asked(registered, missing, written, dropped, tmp_path):
    scan = tmp_path / "site.ptx"
    scan.write_text(NO_RETURNS)
    result = orna.convert(scan, registered=registered, missing=missing)
    assert (result.written_points, result.dropped_points) == (written, dropped)
    xyz = orna.read_layer(result.output).xyz
    assert len(xyz) == written
    station = [100, 200, 10] if registered else [0, 0, 0]
    assert (xyz == station).all(axis=1).sum() == 2 - dropped  # the two without a return, where kept


def test_convert_refuses_an_unknown_request_for_the_missing_points(tmp_path):
    scan = tmp_path / "site.ptx"
    scan.write_text(NO_RETURNS)
    with pytest.raises(ValueError):
        orna.convert(scan, missing="discard")
    with pytest.raises(TypeError):
        orna.convert(scan, missing=True)
    assert not (tmp_path / "site.ptx.ply").exists()


@pytest.mark.parametrize("name, registered, in_file, written, dropped", [
    ("pdal_complex-transform.ptx", True, 1, 4, 8),
    ("pdal_complex-transform.ptx", False, 1, 12, 0),
    ("pdal_multiple-and-transform.ptx", True, 2, 4, 0),
    ("thinkbox_simple_xyzrgb_ptx.ptx", True, 1, 3, 1),
], ids=["no_returns_registered", "no_returns_in_scan_coordinates", "two_scans", "coloured_point_at_the_origin"])
def test_third_party_scans(name, registered, in_file, written, dropped, tmp_path):
    scan = shutil.copyfile(FIXTURES / name, tmp_path / name)
    result = orna.convert(scan, registered=registered)
    assert (result.scans_in_file, result.written_points, result.dropped_points) == (in_file, written, dropped)


def test_snapshot_converts_as_asked(tmp_path):
    output = survey(tmp_path, -5)
    orna.snapshot(tmp_path / "site.ply", tmp_path / "kept.png", size=(64, 48))
    assert output.read_bytes() == OWN
    orna.snapshot(tmp_path / "site.ply", tmp_path / "again.png", size=(64, 48), convert="always")
    assert output.read_bytes() != OWN
    assert pathlib.Path(tmp_path / "again.png").exists()
