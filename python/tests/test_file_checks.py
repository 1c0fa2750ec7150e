"""One table of odd files, fed to the orna tool, to the package and to the library itself.

The tool and the package check a file before the library sees it, by one rule
of the library's (cloud/file_checks.h): both give every file the verdict the
table expects, and the verdict follows what the library reads. A file the
reader reads points from, or a scan the converter writes points from, passes;
the others are refused, each with the check's reason.
"""

import os
import subprocess

import pytest

import orna
from orna import _orna, _snapshot

HEADER = b"format ascii 1.0\nelement vertex 2\nproperty float x\nproperty float y\nproperty float z\nend_header\n"
POINTS = b"1 2 3\n4 5 6\n"
PTX_REST = b"0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n"
SCAN_POINTS = b"1 2 3 0.5\n4 5 6 0.25\n"


def ptx(columns, rows, rest=PTX_REST + SCAN_POINTS):
    return columns + b"\n" + rows + b"\n" + rest


def fifo(path):
    os.mkfifo(path)


def directory(path):
    os.mkdir(path)


def missing(path):
    pass


# (id, what the file is: bytes or a maker of the path, "ply" or "ptx", the check's verdict: None or its problem)
CASES = [
    ("ply_as_written", b"ply\n" + HEADER + POINTS, "ply", None),
    ("blank_after_ply", b"ply \n" + HEADER + POINTS, "ply", None),
    ("byte_order_mark", b"\xef\xbb\xbfply\n" + HEADER + POINTS, "ply", None),
    ("line_ends_crlf", (b"ply\n" + HEADER + POINTS).replace(b"\n", b"\r\n"), "ply", None),
    ("vertical_tab_in_the_element_line", b"ply\n" + HEADER.replace(b"element vertex", b"element\vvertex") + POINTS,
     "ply", None),
    ("no_ply_line", HEADER + POINTS, "ply", None),
    ("empty_ply", b"", "ply", "empty"),
    ("other_format_named_ply", b"solid cube\nfacet normal 0 0 1\n", "ply", "not_ply"),
    ("faces_without_vertices", b"ply\nformat ascii 1.0\nelement face 1\nproperty list uchar int v\nend_header\n0\n",
     "ply", "no_vertices"),
    ("vertex_element_only_in_a_comment", b"ply\ncomment element vertex 2\nend_header\n" + POINTS, "ply",
     "no_vertices"),
    ("directory_named_ply", directory, "ply", "directory"),
    ("fifo_named_ply", fifo, "ply", "not_a_file"),
    ("missing_ply", missing, "ply", "missing"),
    ("ptx_as_written", ptx(b"1", b"2"), "ptx", None),
    ("hexadecimal_column_count", ptx(b"0x2", b"1"), "ptx", None),
    ("half_a_column_by_four_rows", ptx(b"0.5", b"4"), "ptx", None),
    ("ptx_line_ends_crlf", ptx(b"1", b"2").replace(b"\n", b"\r\n"), "ptx", None),
    ("ptx_counts_with_blanks", ptx(b" 1 ", b"2\t"), "ptx", None),
    ("zero_columns", ptx(b"0", b"2"), "ptx", "not_ptx"),
    ("byte_order_mark_before_the_counts", b"\xef\xbb\xbf" + ptx(b"1", b"2"), "ptx", "not_ptx"),
    ("words_for_counts", ptx(b"one", b"two"), "ptx", "not_ptx"),
    ("empty_ptx", b"", "ptx", "empty"),
    ("directory_named_ptx", directory, "ptx", "directory"),
    ("fifo_named_ptx", fifo, "ptx", "not_a_file"),
]


def make(tmp_path, what, kind):
    path = tmp_path / f"odd.{kind}"
    if isinstance(what, bytes):
        path.write_bytes(what)
    else:
        what(path)
    return str(path)


def tool(*arguments):
    return subprocess.run([_snapshot.find_tool(), "-q", *arguments], stdin=subprocess.DEVNULL, capture_output=True,
                          timeout=60, check=False)


def library_points(path, kind, tmp_path):
    """What the library itself makes of the file, with no check before it: the points read, or written."""
    if kind == "ply":
        layer, _, _ = _orna.read_layer(os.fsencode(path), False)
        return layer.points_read
    result = _orna.convert(os.fsencode(path), True, False, False, os.fsencode(str(tmp_path / "library.ply")))
    return result[3] if result[0] else 0


@pytest.mark.parametrize("what, kind, problem", [c[1:] for c in CASES], ids=[c[0] for c in CASES])
def test_the_tool_and_the_package_give_the_librarys_verdict(what, kind, problem, tmp_path):
    path = make(tmp_path, what, kind)
    found = _orna.check_file(os.fsencode(path), "base" if kind == "ply" else "ptx")
    assert (found and found[0]) == problem
    # The oracle: what passes is what the library reads points from.
    assert (library_points(path, kind, tmp_path) > 0) == (problem is None)

    output = str(tmp_path / "out.ply")
    run = tool("open", path) if kind == "ply" else tool("convert", path)
    stderr = run.stderr.decode("utf-8", "backslashreplace")
    if problem is None:
        assert run.returncode == 0, stderr
    else:
        assert run.returncode == _orna.tool_exit["file_error"]
        # orna convert takes a directory for the scans inside it: this one holds none.
        reason = "holds no *.ptx scan" if (kind, problem) == ("ptx", "directory") else f"'{path}' {found[2]}"
        assert reason in stderr

    try:
        if kind == "ply":
            orna.open(path, convert_ptx=False)
            orna.read_layer(path)
        else:
            orna.convert(path, output=output)
    except OSError as raised:
        assert problem is not None, raised
        if problem in ("missing", "directory"):
            assert raised.filename == path and raised.errno is not None
        else:
            assert str(raised) == f"{path!r} {found[2]}"
    else:
        assert problem is None
