"""Checks on paths and arguments before the library sees them.

The library tells of a missing or unusable file by an empty result, not by an
error; so the package asks the library's own check of the file first (the one
the orna tool makes), and Python gets an OSError that names the file.
"""

import errno
import math
import numbers
import os

from . import _orna

# The library upper-cases ASCII letters only; so do the tag look-ups.
_ASCII_UPPER = str.maketrans("abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ")

# The library never runs more threads than steps; a larger request means "as many as help".
_MOST_THREADS = 1 << 16


def ascii_upper(text):
    return text.translate(_ASCII_UPPER)


def text_path(path, what="path"):
    """`path` (str, bytes or os.PathLike) as str, bytes decoded as Python decodes file names."""
    try:
        value = os.fspath(path)
    except TypeError:
        raise TypeError(f"{what} must be str, bytes or os.PathLike, not {type(path).__name__}") from None
    if isinstance(value, bytes):
        value = os.fsdecode(value)
    if "\0" in value:
        raise ValueError(f"embedded null byte in {what} {value!r}")
    return value


def file_error(path, reason):
    """An OSError for a file that exists but cannot be used, naming it. (No
    filename attribute: with one, OSError would print errno and strerror instead.)"""
    return OSError(f"{path!r} {reason}")


def require(path, kind):
    """Raises what the library's check finds wrong with `path` as a file of
    `kind`: 'ply' a layer file, 'base' a capture set's base file, 'ptx' a scan."""
    found = _orna.check_file(os.fsencode(path), kind)
    if found is None:
        return
    problem, error, reason = found
    if problem in ("missing", "unreadable"):
        raise OSError(error, os.strerror(error), path)  # FileNotFoundError, PermissionError, ... by errno
    if problem == "directory":
        raise IsADirectoryError(errno.EISDIR, os.strerror(errno.EISDIR), path)
    if problem == "not_ply_name":
        raise ValueError(f"{path!r} {reason}")
    raise file_error(path, reason)


def not_an_option(path):
    """A relative path that starts with '-' would reach a command line as an option."""
    return "./" + path if path.startswith("-") else path


def thread_count(threads):
    """None is the library's own choice (0); else a positive number of threads."""
    if threads is None:
        return 0
    if isinstance(threads, bool) or not isinstance(threads, numbers.Integral):
        raise TypeError(f"threads must be an int or None, not {type(threads).__name__}")
    if threads < 1:
        raise ValueError(f"threads must be at least 1, not {threads}")
    return min(int(threads), _MOST_THREADS)


def conversion(convert, convert_ptx):
    """Which PTX scans an opening converts: `convert` ('when_needed', 'always' or
    'never'; the library judges the name), or, when None, what `convert_ptx` says."""
    if convert is None:
        return "when_needed" if convert_ptx else "never"
    if not isinstance(convert, str):
        raise TypeError(f"convert must be a str or None, not {type(convert).__name__}")
    if not convert_ptx and convert != "never":
        raise ValueError(f"convert_ptx=False and convert={convert!r} ask for opposite things: give one")
    return convert


# The library's shift modes (ShiftMode): none, automatic, given.
_SHIFT_NONE, _SHIFT_AUTOMATIC, _SHIFT_GIVEN = 0, 1, 2


def shift_argument(shift):
    """'auto', None or three finite numbers (x, y, z), as (mode, x, y, z) for the library."""
    if shift is None:
        return _SHIFT_NONE, 0.0, 0.0, 0.0
    if isinstance(shift, str):
        if shift == "auto":
            return _SHIFT_AUTOMATIC, 0.0, 0.0, 0.0
        raise ValueError(f"shift must be 'auto', None or (x, y, z), not {shift!r}")
    try:
        values = list(shift)
    except TypeError:
        raise ValueError(f"shift must be 'auto', None or (x, y, z), not {shift!r}") from None
    numbers_only = all(isinstance(v, numbers.Real) and not isinstance(v, bool) for v in values)
    if len(values) != 3 or not numbers_only or not all(math.isfinite(v) for v in values):
        raise ValueError(f"shift must be three finite numbers (x, y, z), not {shift!r}")
    return (_SHIFT_GIVEN, *(float(v) for v in values))
