"""Snapshots through the orna command-line tool, which renders every layer into one PNG picture."""

import errno
import numbers
import os
import shutil
import subprocess

from . import _messages
from . import _orna
from . import _paths

_TOOL_NAME = "orna"

# The tool's exit statuses, from the tool's own header.
_FILE_ERROR = _orna.tool_exit["file_error"]
_USAGE_ERROR = _orna.tool_exit["usage_error"]
_NO_DISPLAY = _orna.tool_exit["no_display"]


def _runnable(path):
    return os.path.isfile(path) and os.access(path, os.X_OK)


def _recorded_tool():
    """The tool of the build tree this package was built in, when it was built there."""
    try:
        from . import _build_tool  # written by the build, never installed
    except ImportError:
        return None
    return _build_tool.TOOL


def candidate_tools():
    """Where the tool is looked for, in order: beside the package, the build tree, PATH."""
    candidates = [os.path.join(os.path.dirname(os.path.abspath(__file__)), "bin", _TOOL_NAME)]
    recorded = _recorded_tool()
    if recorded:
        candidates.append(recorded)
    on_path = shutil.which(_TOOL_NAME)
    if on_path:
        candidates.append(on_path)
    return candidates


def find_tool(executable=None):
    if executable is not None:
        path = _paths.text_path(executable, "executable")
        if not _runnable(path):
            raise FileNotFoundError(errno.ENOENT, "the orna tool is not there (or cannot be run)", path)
        return path
    candidates = candidate_tools()
    for path in candidates:
        if _runnable(path):
            return path
    raise FileNotFoundError(
        errno.ENOENT,
        "the orna tool was not found beside the package, in its build tree or on PATH "
        f"(looked at {', '.join(candidates)}); pass executable=",
        _TOOL_NAME,
    )


def _tool_message(stderr):
    """The tool's own error line ('orna: ...'), else its last line."""
    lines = [line for line in stderr.splitlines() if line.strip()]
    own = [line for line in lines if line.startswith("orna: ")]
    if own:
        return own[-1][len("orna: "):]
    return lines[-1] if lines else "no message"


def _whole(value, what):
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{what} must be an int, not {type(value).__name__}")
    return str(int(value))


# The tool's options for orna.open's conversion names.
_CONVERSION_OPTIONS = {"when_needed": [], "always": ["--reconvert"], "never": ["--no-convert"]}


def _options(size, point_size, layers, view, background, convert_ptx, convert=None):
    """The tool's snapshot options; the tool itself judges their ranges (a usage error: ValueError)."""
    options = []
    if size is not None:
        if isinstance(size, str) or len(size) != 2:
            raise ValueError(f"size is the tile's (width, height) in pixels, not {size!r}")
        options += ["--size", "x".join(_whole(side, "a size") for side in size)]
    if point_size is not None:
        options += ["--point-size", _whole(point_size, "point_size")]
    if layers is not None:
        indices = [_whole(index, "a layer index") for index in layers]
        if not indices:
            raise ValueError("layers names no layer")
        options += ["--layers", ",".join(indices)]
    if view is not None:
        options += ["--view", str(view)]
    if background is not None:
        options += ["--background", f"{float(background):.6f}"]
    policy = _paths.conversion(convert, convert_ptx)
    if policy not in _CONVERSION_OPTIONS:
        raise ValueError(f"convert must be 'when_needed', 'always' or 'never', not {policy!r}")
    options += _CONVERSION_OPTIONS[policy]
    return options


def snapshot(path, png, *, size=None, point_size=None, layers=None, view=None, background=None, convert_ptx=True,
             executable=None, timeout=None, verbose=False, convert=None):
    base = _paths.text_path(path)
    picture = _paths.text_path(png, "png")
    _paths.require(base, "base")
    if not _paths.ascii_upper(picture).endswith(".PNG"):
        raise ValueError(f"the snapshot is written as PNG: {picture!r} must end in .png")
    options = _options(size, point_size, layers, view, background, convert_ptx, convert)
    tool = find_tool(executable)
    command = [tool, "snapshot", _paths.not_an_option(base), _paths.not_an_option(picture), *options]
    done = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout, check=False)
    stderr = done.stderr.decode("utf-8", "backslashreplace")
    _messages.deliver([(1, done.stderr)] if done.stderr else [], verbose)
    if done.returncode == 0:
        return picture
    message = f"orna snapshot {base!r}: {_tool_message(stderr)}"
    if done.returncode == _FILE_ERROR:
        raise _paths.file_error(base, f"could not be drawn: {_tool_message(stderr)}")
    if done.returncode == _USAGE_ERROR:
        raise ValueError(message)
    if done.returncode == _NO_DISPLAY:
        raise RuntimeError(message + " (no X display, and no Xvfb could be started)")
    raise RuntimeError(f"{message} (exit status {done.returncode})")
