"""Laser-scanner capture sets as NumPy arrays, over the ORNA_TOOL_PCL library.

>>> import orna
>>> facade = orna.open("samples/capture/facade.ply")
>>> facade.thermal.rgb.shape
(24576, 3)

Layers give ``xyz`` (float32, N x 3) and ``rgb`` (uint8, N x 3): read-only
views on the library's own memory, no copy. The library's messages are kept
quiet: pass ``verbose=True`` to see them, or collect them with ``capture()``.
A missing or unreadable file raises an OSError (FileNotFoundError, ...)
naming it; a bad argument raises ValueError.
"""

# Under private names: the package's namespace holds its API and nothing else.
import os as _os
import typing as _typing

from . import _messages
from . import _paths
from . import _snapshot
from ._capture_set import CaptureSet
from ._messages import Messages, capture
from ._orna import Layer
from . import _orna

__all__ = ["open", "read_layer", "convert", "snapshot", "ramp", "capture", "CaptureSet", "Layer", "Messages",
           "Conversion"]


class Conversion(_typing.NamedTuple):
    """What orna.convert wrote."""

    output: str  # the PLY file
    scans: int  # scans converted
    declared_points: int  # columns x rows of those scans
    written_points: int  # vertex records written
    scans_in_file: int  # scans the file holds, converted or not
    dropped_points: int  # points without a return left out


def open(path, convert_ptx=True, threads=None, *, convert=None, shift="auto", verbose=False):  # noqa: A001 - the package's verb
    """Opens the capture set of the base PLY file `path`: the base layer and
    every companion <base>.<TAG>.ply beside it, after converting the PTX scans
    found there into <scan>.ply.

    `convert` says which scans: 'when_needed' (the default) those whose
    <scan>.ply is missing or older than the scan, so that a conversion made
    otherwise (orna.convert with rgb, all_scans or registered) is kept while it
    is newer; 'always' every scan, rewriting its output; 'never' none, as
    `convert_ptx=False` does.

    `threads` bounds the threads the conversions and layer reads run on: None
    is the library's choice (ORNA_THREADS, else the hardware's), 1 sequential.

    `shift` is subtracted from every coordinate, in double, before the layers
    store it as float32, so that survey coordinates far from the origin keep
    their millimetres: "auto" (on each axis where the base file's first vertex
    lies 8192 m or more from 0, that coordinate rounded to whole kilometres),
    None (the coordinates as the files hold them) or (x, y, z). The set's
    `shift` tells it; `layer.xyz_world()` adds it back.
    """
    name = _paths.text_path(path)
    policy = _paths.conversion(convert, convert_ptx)
    _paths.require(name, "base")
    count = _paths.thread_count(threads)
    mode, x, y, z = _paths.shift_argument(shift)
    layers, queries, chunks, error = _orna.open_set(_os.fsencode(name), policy, count, mode, x, y, z)
    _messages.deliver(chunks, verbose)
    if not layers:
        reason = error.decode("utf-8", "backslashreplace") or "no layer loaded"
        raise _paths.file_error(name, f"could not be opened: {reason}")
    return CaptureSet(name, layers, queries)


def read_layer(path, multi_layer=False, *, verbose=False):
    """Reads one PLY file as a layer of its own. `multi_layer` reads it as the
    library reads a companion layer of a set (its tag decides its colours)."""
    name = _paths.text_path(path)
    _paths.require(name, "ply")
    layer, _, chunks = _orna.read_layer(_os.fsencode(name), bool(multi_layer))
    _messages.deliver(chunks, verbose)
    return layer


def convert(path, rgb=False, all_scans=False, registered=False, *, output=None, missing=None, threads=None,
            verbose=False):
    """Converts the PTX scan `path` into an ASCII PLY file, <path>.ply unless
    `output` is given; points are coloured by intensity through the colour
    ramp, or by the scan's own colours with `rgb`. `all_scans` converts every
    scan of a multi-scan file (the result's scans_in_file tells how many it
    holds); `registered` applies each scan's transform.
    Ctrl-C stops it at once with KeyboardInterrupt, the earlier output kept.

    `missing` is what becomes of the points without a return (0 0 0 in the
    scan): None drops them when `registered` (they would stand on the
    scanner's station) and keeps them otherwise; 'keep' or 'drop'.

    `threads` bounds the threads the conversion runs on, as `open`'s: None is
    the library's choice (ORNA_THREADS, else the hardware's), 1 sequential;
    the file is the same whatever the count."""
    name = _paths.text_path(path)
    count = _paths.thread_count(threads)
    if missing is not None and not isinstance(missing, str):
        raise TypeError(f"missing must be a str or None, not {type(missing).__name__}")
    _paths.require(name, "ptx")
    target = None if output is None else _paths.text_path(output, "output")
    if target is not None and _os.path.exists(target) and _os.path.samefile(name, target):
        raise ValueError(f"the output {target!r} is the scan itself")
    ok, scans, declared, written, error, chunks, in_file, dropped = _orna.convert(
        _os.fsencode(name), not rgb, bool(all_scans), bool(registered),
        None if target is None else _os.fsencode(target), missing, count
    )
    _messages.deliver(chunks, verbose)
    if not ok:
        raise _paths.file_error(name, f"could not be converted: {error.decode('utf-8', 'backslashreplace')}")
    return Conversion(name + ".ply" if target is None else target, scans, declared, written, in_file, dropped)


def snapshot(path, png, *, size=None, point_size=None, layers=None, view=None, background=None, convert_ptx=True,
             executable=None, timeout=None, verbose=False, convert=None):
    """Renders the layers of the capture set `path` into the PNG picture `png`
    with the orna tool, without a screen (it starts a private Xvfb when there
    is no display): a labelled tile per layer, ceil(sqrt(n)) tiles a row.
    Returns `png`.

    size: a tile's (width, height) in pixels, 640 x 480 unless given;
    point_size: a point's size in pixels; layers: the layer indices to draw, in
    that order; view: 'front', 'top', 'side' or 'iso'; background: a grey from
    0 (black) to 1 (white); convert: which PTX scans beside the base file are
    converted first, as for orna.open ('when_needed' unless given;
    convert_ptx=False is 'never'). Values the tool refuses raise ValueError.

    The tool is looked for beside this package, in the build tree it was built
    in, then on PATH, unless `executable` names it.
    """
    return _snapshot.snapshot(path, png, size=size, point_size=point_size, layers=layers, view=view,
                              background=background, convert_ptx=convert_ptx, executable=executable,
                              timeout=timeout, verbose=verbose, convert=convert)


def ramp(values):
    """The library's colour ramp over an array: 0 blue, 1/3 green, 2/3 yellow,
    1 red; values <= 0 and NaN give blue. Returns uint8 of shape values.shape + (3,)."""
    # Imported on first use, as the extension imports it for the first array:
    # importing it is most of what `import orna` would cost.
    import numpy as _np
    array = _np.asarray(values)
    if array.dtype.kind not in "iuf":
        raise ValueError(f"ramp takes real numbers, not {array.dtype}")
    with _np.errstate(over="ignore"):
        # np.ascontiguousarray would make a scalar 1-d; this keeps its shape.
        return _orna.ramp(_np.asarray(array, dtype=_np.float32, order="C"))
