"""The library's messages: kept quiet unless asked for, by verbose=True or capture()."""

import contextlib
import sys
import threading

_local = threading.local()


class Messages:
    """What the library said during the calls made inside one capture() block.

    ``text`` is what it would have printed on standard output, byte for byte
    (in Spanish; each message starts a line); ``warnings`` one entry a warning.
    """

    def __init__(self):
        self.text = ""
        self.warnings = []

    def __repr__(self):
        return f"<orna.Messages {len(self.text)} characters, {len(self.warnings)} warnings>"


def _captures():
    if not hasattr(_local, "captures"):
        _local.captures = []
    return _local.captures


@contextlib.contextmanager
def capture():
    """Collects the library's messages of the calls this thread makes in the block.

    >>> with orna.capture() as log:
    ...     capture_set = orna.open("samples/capture/facade.ply")
    >>> print(log.text)
    """
    log = Messages()
    captures = _captures()
    captures.append(log)
    try:
        yield log
    finally:
        captures.remove(log)


def _decode(data):
    return data.decode("utf-8", "backslashreplace")


def deliver(chunks, verbose):
    """Hands one call's messages, (stream, bytes) pairs, to the open captures and, when verbose, prints them."""
    ended = True
    for stream, data in chunks:
        text = _decode(data)
        for log in _captures():
            if stream == 1:
                log.text += text
            else:
                log.warnings.append(text)
        if verbose:
            (sys.stdout if stream == 1 else sys.stderr).write(text)
            if stream == 1 and text:
                ended = text.endswith("\n")
    # Messages start lines and never end them: the last one is ended here.
    if verbose and not ended:
        sys.stdout.write("\n")
