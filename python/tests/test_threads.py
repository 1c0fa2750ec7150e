"""Loads from several Python threads at once, and the GIL left free while the library works."""

import concurrent.futures
import os
import sys
import threading
import time

import numpy as np
import pytest

import orna
from orna import _orna
from conftest import SAMPLES, same_floats


def test_threads_load_concurrently(facade, facade_dump):
    def load(_):
        with orna.capture() as log:
            capture_set = orna.open(facade, threads=2)
        return capture_set, log.text

    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        results = list(pool.map(load, range(16)))
    for capture_set, text in results:
        # Each thread's messages are its own load's, whole and in order.
        assert text == facade_dump.messages
        for layer, expected in zip(capture_set, facade_dump.layers, strict=True):
            assert same_floats(layer.xyz, expected.xyz) and np.array_equal(layer.rgb, expected.rgb)


def repeated_layer(directory, copies):
    """The sample thermal layer's points `copies` times over: an ASCII layer that takes a while to read."""
    data = (SAMPLES / "capture" / "facade.THERMAL.ply").read_bytes()
    end = data.index(b"end_header\n") + len(b"end_header\n")
    head = data[:end].replace(b"element vertex 24576", b"element vertex %d" % (24576 * copies))
    path = directory / "big.ply"
    path.write_bytes(head + data[end:] * copies)
    return path


def repeated_scan(directory, copies):
    """The sample scan with its rows `copies` times over."""
    lines = (SAMPLES / "scan" / "facade.ptx").read_bytes().splitlines(keepends=True)
    lines[1] = b"%d\n" % (int(lines[1]) * copies)
    path = directory / "scan.ptx"  # not named like the layer: its output is no companion of it
    path.write_bytes(b"".join(lines[:10] + lines[10:] * copies))
    return path


def another_thread_ran_during(call):
    """Whether another Python thread got to run while `call` was inside the extension.

    With a switch interval far longer than the call, the interpreter never takes
    the GIL from the calling thread: the watcher can only run when the call
    lets the GIL go. It can see `inside` set only while the call runs.
    """
    state = {"inside": False, "seen": False, "stop": False}

    def watch():
        while not state["stop"]:
            if state["inside"]:
                state["seen"] = True
                return
            time.sleep(0.0002)  # lets the GIL go, then waits for it

    interval = sys.getswitchinterval()
    sys.setswitchinterval(1000.0)
    try:
        watcher = threading.Thread(target=watch)
        watcher.start()
        time.sleep(0.01)
        state["inside"] = True
        call()
        state["inside"] = False
        state["stop"] = True
        watcher.join()
    finally:
        sys.setswitchinterval(interval)
    return state["seen"]


CALLS = [
    ("read_layer", lambda d: _orna.read_layer(os.fsencode(d / "big.ply"), False)),
    ("open", lambda d: _orna.open_set(os.fsencode(d / "big.ply"), "never", 1)),
    ("convert", lambda d: _orna.convert(os.fsencode(d / "scan.ptx"), True, False, False, None, None, 0)),
    ("ramp", lambda d: _orna.ramp(np.linspace(-1, 2, 20_000_000, dtype=np.float32))),
]


@pytest.fixture(scope="module")
def big_files(tmp_path_factory):
    directory = tmp_path_factory.mktemp("big")
    repeated_layer(directory, 20)
    repeated_scan(directory, 20)
    return directory


@pytest.mark.parametrize("call", [c[1] for c in CALLS], ids=[c[0] for c in CALLS])
def test_the_gil_is_free_during_the_work(call, big_files):
    # A busy machine may not wake the watcher in time once; a held GIL never lets it run at all.
    assert any(another_thread_ran_during(lambda: call(big_files)) for _ in range(3))


def native_threads():
    return len(os.listdir("/proc/self/task"))


def most_threads_during(call):
    """The most native threads the process had while `call` ran, sampled from a thread of its own."""
    state = {"most": 0, "stop": False}

    def watch():
        while not state["stop"]:
            state["most"] = max(state["most"], native_threads())
            time.sleep(0.0005)

    watcher = threading.Thread(target=watch)
    watcher.start()
    try:
        call()
    finally:
        state["stop"] = True
        watcher.join()
    return state["most"]


def test_convert_runs_on_the_threads_asked_for_and_writes_the_same_file(big_files, tmp_path):
    scan = big_files / "scan.ptx"
    alone = native_threads() + 1  # and the watcher
    written, most = {}, {}
    for threads in (1, 4):
        output = tmp_path / f"threads{threads}.ply"
        most[threads] = most_threads_during(lambda: orna.convert(scan, output=output, threads=threads))
        written[threads] = output.read_bytes()
    assert written[1] == written[4]
    # One thread: the conversion's own (the caller looks for signals meanwhile), no more.
    assert most[1] <= alone + 1
    assert most[4] > alone + 1
    for wrong, error in [(0, ValueError), (-2, ValueError), (2.0, TypeError), (True, TypeError)]:
        with pytest.raises(error):
            orna.convert(scan, output=tmp_path / "never.ply", threads=wrong)
    assert not (tmp_path / "never.ply").exists()


def test_a_held_gil_is_seen(tmp_path):
    # The probe itself: a call that keeps the GIL (pure Python work) never lets the watcher in.
    assert not another_thread_ran_during(lambda: sum(range(3_000_000)))
