"""The package itself: the names it offers."""

import orna


def test_the_namespace_holds_the_api_and_nothing_else():
    public = {name for name in dir(orna) if not name.startswith("_")}
    assert public == set(orna.__all__)
