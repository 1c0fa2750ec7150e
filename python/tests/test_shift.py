"""The coordinate shift from Python: set.shift, layer.xyz_world() and open(shift=), on survey
coordinates read back against the files' own numbers (NumPy on their bytes)."""

import numpy as np
import pytest

import orna
import ply_bytes

MILLIMETRE = 1e-3
COUNT = 2000


def survey_points(origin=(500000.0, 7651900.0, 431.66)):
    """Points a millimetre apart in northing, every one its own northing."""
    steps = np.arange(COUNT, dtype=np.float64)
    return np.stack([origin[0] + 0.0137 * steps, origin[1] + MILLIMETRE * steps, origin[2] + 0.0003 * steps], axis=1)


def write_ply(path, points, form):
    head = (f"ply\nformat {form} 1.0\nelement vertex {len(points)}\n"
            "property double x\nproperty double y\nproperty double z\nend_header\n").encode("ascii")
    if form == "ascii":
        body = "".join(f"{x!r} {y!r} {z!r}\n" for x, y, z in points.tolist()).encode("ascii")
    else:
        body = points.astype("<f8" if form == "binary_little_endian" else ">f8").tobytes()
    path.write_bytes(head + body)
    return str(path)


def file_coordinates(path):
    """x, y, z as the file holds them, read without the library."""
    form, count, _, offset = ply_bytes.header(path)
    if form == "ascii":
        return np.loadtxt(path, skiprows=len(open(path, "rb").read()[:offset].splitlines()), ndmin=2)
    records = ply_bytes.binary_vertices(path)
    return np.stack([records["x"], records["y"], records["z"]], axis=1).astype(np.float64)


@pytest.mark.parametrize(
    "form, shift, expected, to_the_millimetre",
    [("ascii", "auto", (500000, 7652000, 0), True),
     ("binary_little_endian", "auto", (500000, 7652000, 0), True),
     ("binary_big_endian", "auto", (500000, 7652000, 0), True),
     ("ascii", (499500.5, 7651800.25, 400.0), (499500.5, 7651800.25, 400.0), True),
     ("binary_little_endian", np.array([499500.5, 7651800.25, 400.0]), (499500.5, 7651800.25, 400.0), True),
     ("ascii", None, (0, 0, 0), False),
     ("binary_little_endian", None, (0, 0, 0), False)],
    ids=["ascii_auto", "binary_le_auto", "binary_be_auto", "ascii_given", "binary_given_array", "ascii_none",
         "binary_none"],
)
def test_world_coordinates_are_the_files_to_the_millimetre(form, shift, expected, to_the_millimetre, tmp_path):
    path = write_ply(tmp_path / "site.ply", survey_points(), form)
    opened = orna.open(path, shift=shift)
    assert opened.shift.dtype == np.float64 and opened.shift.shape == (3,)
    assert opened.shift.tolist() == list(expected)
    layer = opened[0]
    world = layer.xyz_world()
    assert world.dtype == np.float64 and world.shape == (COUNT, 3)
    assert np.array_equal(world, layer.xyz.astype(np.float64) + opened.shift)
    truth = file_coordinates(path)
    worst = np.abs(world - truth).max()
    northings = len(np.unique(world[:, 1]))
    if to_the_millimetre:
        assert worst <= MILLIMETRE
        assert northings == len(np.unique(truth[:, 1])) == COUNT
    else:
        # float32 alone: half-metre steps at the northing.
        assert worst > 0.1
        assert northings < COUNT // 100


def test_small_coordinates_get_no_shift_and_the_same_floats(tmp_path):
    points = survey_points(origin=(-12.5, 300.0, 5.0))
    path = write_ply(tmp_path / "near.ply", points, "binary_little_endian")
    automatic, plain = orna.open(path), orna.open(path, shift=None)
    assert automatic.shift.tolist() == [0.0, 0.0, 0.0]
    assert np.array_equal(automatic[0].xyz.view(np.uint32), plain[0].xyz.view(np.uint32))


def test_every_layer_of_a_set_has_the_bases_shift(tmp_path):
    write_ply(tmp_path / "site.ply", survey_points(), "ascii")
    # Alone, this layer's first vertex would round to another shift.
    companion = write_ply(tmp_path / "site.RGB.ply", survey_points(origin=(511000.4, 7651900.0, 431.66)),
                          "binary_big_endian")
    opened = orna.open(str(tmp_path / "site.ply"))
    assert [layer.shift.tolist() for layer in opened] == [[500000.0, 7652000.0, 0.0]] * 2
    assert np.abs(opened.rgb.xyz_world() - file_coordinates(companion)).max() <= MILLIMETRE


def test_world_coordinates_are_a_copy_and_a_layer_read_alone_has_no_shift(tmp_path):
    path = write_ply(tmp_path / "site.ply", survey_points(), "binary_little_endian")
    layer = orna.open(path)[0]
    world = layer.xyz_world()
    world[:] = 0.0
    assert layer.xyz_world()[0, 0] > 0 and layer.xyz[0, 0] == pytest.approx(0.0, abs=1.0)
    alone = orna.read_layer(path)
    assert alone.shift.tolist() == [0.0, 0.0, 0.0]
    assert np.array_equal(alone.xyz_world(), alone.xyz.astype(np.float64))


@pytest.mark.parametrize("shift", ["none", "AUTO", (1.0, 2.0), (1.0, 2.0, 3.0, 4.0), (1.0, float("nan"), 2.0),
                                   (float("inf"), 0, 0), ("1", "2", "3"), (True, 1, 2), 5, b"auto"],
                         ids=["none_string", "upper_case", "two", "four", "nan", "infinity", "strings", "bool",
                              "number", "bytes"])
def test_a_shift_that_is_none_of_the_three_is_refused(shift, tmp_path):
    path = write_ply(tmp_path / "site.ply", survey_points()[:3], "ascii")
    with pytest.raises(ValueError, match="shift must be"):
        orna.open(path, shift=shift)
