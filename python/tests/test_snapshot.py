"""orna.snapshot runs the orna tool: one PNG picture, a 640x480 tile per layer, ceil(sqrt(n)) tiles a row."""

import math
import shutil
import struct

import pytest

import orna
from conftest import SAMPLES


def png_size(path):
    data = path.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n" and data[12:16] == b"IHDR"
    return struct.unpack(">II", data[16:24])


@pytest.mark.parametrize("base, picture", [("facade.ply", "facade.png"), ("-facade.ply", "-facade.png")],
                         ids=["plain_names", "names_like_options"])
def test_snapshot_draws_every_layer(base, picture, tmp_path, monkeypatch):
    for source in (SAMPLES / "capture").iterdir():
        shutil.copyfile(source, tmp_path / source.name.replace("facade", base[: -len(".ply")]))
    monkeypatch.chdir(tmp_path)
    with orna.capture() as log:
        written = orna.snapshot(base, picture)
    layers = len(orna.open(base))
    columns = math.ceil(math.sqrt(layers))
    assert written == picture
    assert png_size(tmp_path / picture) == (640 * columns, 480 * math.ceil(layers / columns))
    # The tool's messages come back like the library's.
    assert all(f"rendering layer {k}/{layers}" in log.text for k in range(1, layers + 1))


def test_the_tools_options(tmp_path):
    picture = tmp_path / "two.png"
    orna.snapshot(SAMPLES / "capture" / "facade.ply", picture, size=(320, 240), layers=[3, 0], point_size=2,
                  view="top", background=0.5, convert_ptx=False)
    # Two tiles of 320 x 240, side by side.
    assert png_size(picture) == (640, 240)


@pytest.mark.parametrize("options", [{"size": (1, 1)}, {"layers": [9]}, {"view": "below"}, {"background": 2}],
                         ids=["size_too_small", "no_such_layer", "unknown_view", "grey_beyond_white"])
def test_values_the_tool_refuses_are_value_errors(options, tmp_path):
    with pytest.raises(ValueError):
        orna.snapshot(SAMPLES / "capture" / "facade.ply", tmp_path / "x.png", **options)
    assert not (tmp_path / "x.png").exists()


def test_a_file_the_tool_refuses_is_an_os_error(tmp_path):
    empty = tmp_path / "empty.ply"
    empty.write_bytes(b"ply\nformat ascii 1.0\nelement vertex 0\nproperty float x\nproperty float y\n"
                      b"property float z\nend_header\n")
    with pytest.raises(OSError) as raised:
        orna.snapshot(empty, tmp_path / "empty.png")
    assert str(empty) in str(raised.value) and not (tmp_path / "empty.png").exists()
