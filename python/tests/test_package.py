"""The package itself: the names it offers, and which copy of it the suite runs on."""

import os
import pathlib

import orna
from conftest import BUILD


def test_the_namespace_holds_the_api_and_nothing_else():
    public = {name for name in dir(orna) if not name.startswith("_")}
    assert public == set(orna.__all__)


def test_the_suite_runs_on_the_package_it_means():
    """The build tree's package, or the installed copy that the pip install test names: never
    the sources, nor a mix of one copy's modules and another's extension."""
    expected = pathlib.Path(os.environ.get("ORNA_INSTALLED_PACKAGE") or BUILD / "python" / "site" / "orna")
    package = pathlib.Path(orna.__file__).resolve().parent
    assert package == expected.resolve()
    assert pathlib.Path(orna._orna.__file__).resolve().parent == package
