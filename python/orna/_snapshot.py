"""Snapshots through the orna command-line tool, which renders every layer into one PNG picture."""

import errno
import os
import shutil
import subprocess

from . import _messages
from . import _paths

_TOOL_NAME = "orna"

# The tool's exit statuses.
_FILE_ERROR = 1
_USAGE_ERROR = 2
_NO_DISPLAY = 3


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


def snapshot(path, png, *, executable=None, timeout=None, verbose=False):
    base = _paths.text_path(path)
    picture = _paths.text_path(png, "png")
    _paths.require_file(base)
    _paths.require_base_name(base)
    _paths.require_ply(base)
    if not _paths.ascii_upper(picture).endswith(".PNG"):
        raise ValueError(f"the snapshot is written as PNG: {picture!r} must end in .png")
    tool = find_tool(executable)
    command = [tool, "snapshot", _paths.not_an_option(base), _paths.not_an_option(picture)]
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
