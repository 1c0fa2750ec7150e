"""The library's messages: silent by default, the library's own text on request."""

import threading

import orna


def test_quiet_by_default(facade, capfd):
    orna.open(facade)
    orna.read_layer(facade)
    orna.ramp([0.5])
    assert capfd.readouterr() == ("", "")


def test_verbose_prints_what_the_library_prints(facade, facade_dump, capfd):
    orna.open(facade, verbose=True)
    out, err = capfd.readouterr()
    # The library never ends its last line; verbose output does.
    assert out == facade_dump.messages + "\n" and err == ""


def test_a_capture_holds_the_text_of_its_thread_only(facade, facade_dump, dump):
    other = []
    with orna.capture() as outer:
        with orna.capture() as inner:
            orna.open(facade)
            # Another thread's call inside the block is not this block's.
            worker = threading.Thread(target=lambda: other.append(orna.open(facade)))
            worker.start()
            worker.join()
        orna.read_layer(facade)
    assert inner.text == facade_dump.messages
    assert outer.text == facade_dump.messages + dump("layer", facade, 0).messages
    assert len(other) == 1 and inner.warnings == outer.warnings == []
