"""orna.ramp against escalaColor called value by value in C++."""

import subprocess

import numpy as np
import pytest

import orna
from conftest import LAYER_DUMP

# Across the ramp and past both ends, the stops and their neighbours, and the odd floats.
STOPS = np.array([0, 1 / 3, 2 / 3, 1], dtype=np.float32)
VALUES = np.concatenate([
    np.linspace(-0.5, 1.5, 4001, dtype=np.float32),
    STOPS, np.nextafter(STOPS, np.float32(-1)), np.nextafter(STOPS, np.float32(2)),
    np.array([np.nan, np.inf, -np.inf, -0.0, 1e-45, 3e38, -3e38], dtype=np.float32),
])


@pytest.fixture(scope="module")
def expected(tmp_path_factory):
    directory = tmp_path_factory.mktemp("ramp")
    VALUES.tofile(directory / "values.f32")
    subprocess.run([str(LAYER_DUMP), "ramp", str(directory / "values.f32"), str(directory / "colours.u8")], check=True)
    return np.fromfile(directory / "colours.u8", dtype=np.uint8).reshape(-1, 3)


def test_ramp_gives_escala_color_for_every_value(expected):
    colours = orna.ramp(VALUES)
    assert colours.dtype == np.uint8 and colours.shape == (len(VALUES), 3)
    assert np.array_equal(colours, expected)


# The same values handed over in other shapes, orders and types.
FORMS = [
    ("grid", lambda v: v[:4000].reshape(40, 100), lambda c: c.reshape(40, 100, 3), slice(0, 4000)),
    ("strided", lambda v: v[::3], lambda c: c, slice(None, None, 3)),
    ("float64", lambda v: v.astype(np.float64), lambda c: c, slice(None)),
    ("list", lambda v: v[:50].tolist(), lambda c: c, slice(0, 50)),
    ("scalar", lambda v: float(v[2000]), lambda c: c[0], slice(2000, 2001)),
]


@pytest.mark.parametrize("form, shaped, which", [f[1:] for f in FORMS], ids=[f[0] for f in FORMS])
def test_ramp_takes_any_shape_and_real_type(form, shaped, which, expected):
    assert np.array_equal(orna.ramp(form(VALUES)), shaped(expected[which]))


def test_integers_are_values_too():
    assert np.array_equal(orna.ramp(np.array([0, 1, 2], dtype=np.int64)), orna.ramp([0.0, 1.0, 2.0]))
