"""xyz and rgb are views on the library's memory: no copy, read-only, alive as long as they are."""

import gc
import weakref

import numpy as np
import pytest

import orna
from conftest import same_floats

# pcl::PointXYZRGB: x y z float32 at 0, 4, 8, then the colour word at 16 (blue, green, red, alpha).
RECORD = 32
RED = 18


def data_address(array):
    return array.__array_interface__["data"][0]


def test_views_point_into_the_layer_without_a_copy(facade):
    for layer in orna.open(facade):
        xyz, rgb = layer.xyz, layer.rgb
        assert xyz.base is layer and rgb.base is layer
        assert (xyz.dtype, xyz.shape, xyz.strides) == (np.float32, (layer.points, 3), (RECORD, 4))
        assert (rgb.dtype, rgb.shape, rgb.strides) == (np.uint8, (layer.points, 3), (RECORD, -1))
        assert data_address(xyz) == layer.address != 0
        assert data_address(rgb) == layer.address + RED
        # A second look sees the same memory, not a fresh copy.
        assert data_address(layer.xyz) == data_address(xyz)


def test_views_are_read_only(facade):
    layer = orna.open(facade).thermal
    before = layer.rgb.copy()
    for view in (layer.xyz, layer.rgb):
        assert not view.flags.writeable
        with pytest.raises(ValueError):
            view[0] = 0
        with pytest.raises(ValueError):
            view.flags.writeable = True
    assert np.array_equal(layer.rgb, before)


def views_of_a_set_gone(path):
    """The thermal layer's views, and a weak reference to the layer; the set itself is dropped."""
    capture_set = orna.open(path)
    layer = capture_set.thermal
    views = (layer.xyz, layer.rgb[100:200])
    return views, weakref.ref(layer)


def test_a_view_outlives_its_set(facade, facade_dump):
    (xyz, rgb), layer = views_of_a_set_gone(facade)
    gc.collect()
    # Fresh loads reuse whatever memory the set would have freed.
    churn = [orna.open(facade) for _ in range(3)]
    del churn
    expected = facade_dump.layers[facade_dump.queries[1]]
    assert layer() is not None
    assert same_floats(xyz, expected.xyz)
    assert np.array_equal(rgb, expected.rgb[100:200])
    # The last view gone, the layer goes too: the views hold it, nothing else does.
    del xyz, rgb
    gc.collect()
    assert layer() is None


def test_an_empty_layer_gives_empty_views(tmp_path):
    path = tmp_path / "empty.ply"
    path.write_bytes(b"ply\nformat ascii 1.0\nelement vertex 0\nproperty float x\nproperty float y\n"
                     b"property float z\nend_header\n")
    layer = orna.read_layer(path)
    assert (layer.points, layer.address, layer.xyz.shape, layer.rgb.shape) == (0, 0, (0, 3), (0, 3))
