"""The sample capture set through the package against the library's own accessors and the files' bytes."""

import shutil

import numpy as np
import pytest

import orna
import ply_bytes
from conftest import SAMPLES, same_floats


@pytest.fixture(scope="module")
def facade_set(facade):
    return orna.open(facade)


def test_every_point_as_the_library_accessors_give_it(facade_set, facade_dump):
    assert len(facade_set) == len(facade_dump.layers)
    for layer, expected in zip(facade_set, facade_dump.layers):
        name = f"layer {layer.index} ({layer.description})"
        assert layer.points == len(layer) == expected.points, name
        assert layer.description == expected.description, name
        assert same_floats(layer.xyz, expected.xyz), name
        assert np.array_equal(layer.rgb, expected.rgb), name


def test_kind_queries_as_the_library_answers_them(facade_set, facade_dump):
    answers = dict(zip(("rgb", "thermal", "reflectance", "other"), facade_dump.queries))
    for kind, index in answers.items():
        assert facade_set.find(kind) == (index if index >= 0 else None), kind
        found = getattr(facade_set, kind)
        assert (found is None) if index < 0 else (found is facade_set[index]), kind
    thermal = facade_set.thermal
    assert facade_set["THERMAL"] is thermal and facade_set["thermal"] is thermal and "Thermal" in facade_set
    assert thermal.kind == "thermal" and facade_set[0].kind == "geometry"


def test_binary_layer_as_its_file_bytes(facade_set):
    layer = facade_set["RGB"]
    assert layer.format == "binary_little_endian"
    records = ply_bytes.binary_vertices(layer.file)
    xyz = np.stack([records["x"], records["y"], records["z"]], axis=1)
    rgb = np.stack([records["red"], records["green"], records["blue"]], axis=1)
    assert same_floats(layer.xyz, xyz)
    assert np.array_equal(layer.rgb, rgb)


def test_layer_facts_as_the_file_headers_declare_them(facade_set):
    for layer in facade_set:
        form, count, properties, _ = ply_bytes.header(layer.file)
        name = layer.file
        assert (layer.format, layer.declared_points, layer.points_read) == (form, count, count), name
        assert [tuple(p) for p in layer.properties] == properties, name


@pytest.mark.parametrize(
    "source, name, multi_layer",
    [("facade.RGB.ply", "facade.RGB.ply", False), ("facade.THERMAL.ply", "plain.ply", False),
     ("facade.THERMAL.ply", "plain.ply", True)],
    ids=["binary_tagged", "untagged_alone_keeps_colours", "untagged_in_a_set_is_grey"],
)
def test_read_layer_as_the_library_reads_it(source, name, multi_layer, dump, tmp_path):
    path = str(tmp_path / name)
    shutil.copyfile(SAMPLES / "capture" / source, path)
    layer = orna.read_layer(path, multi_layer=multi_layer)
    expected = dump("layer", path, int(multi_layer)).layers[0]
    assert (layer.index, layer.description, layer.kind, layer.file) == (0, None, None, path)
    assert same_floats(layer.xyz, expected.xyz)
    assert np.array_equal(layer.rgb, expected.rgb)


PLAIN_PLY = (b"ply\nformat ascii 1.0\nelement vertex 2\nproperty float x\nproperty float y\nproperty float z\n"
             b"property uchar red\nproperty uchar green\nproperty uchar blue\nend_header\n0 0 0 1 2 3\n1 1 1 4 5 6\n")


@pytest.mark.parametrize("operand", ["bare.ply", "sets.ply/base.ply", "sub/set.ply"])
def test_relative_paths_get_the_directory_the_naming_rules_ask_for(operand, tmp_path, monkeypatch):
    # "sets.ply/base.ply" has a '/', but none before its first ".ply": the library takes it in '.' too.
    (tmp_path / operand).parent.mkdir(parents=True, exist_ok=True)
    (tmp_path / operand).write_bytes(PLAIN_PLY)
    monkeypatch.chdir(tmp_path)
    opened = orna.open(operand)
    assert len(opened) == 1 and opened[0].points == 2
    assert opened[0].rgb.tolist() == [[1, 2, 3], [4, 5, 6]]
