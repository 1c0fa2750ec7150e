"""A capture set: its layers by position, by description and by kind."""

from . import _paths

# The kind queries, in the order the extension returns their answers.
KINDS = ("rgb", "thermal", "reflectance", "other")


class CaptureSet:
    """The layers of one capture set, in the library's order: the base layer
    ('XYZ'), then its companions sorted by their upper-cased file names.

    ``set[i]`` is a layer by position, ``set["THERMAL"]`` by description (in
    any letter case); ``set.rgb``, ``.thermal``, ``.reflectance`` and
    ``.other`` answer the kind queries: the first layer whose description
    holds that word, or None.
    """

    __slots__ = ("_path", "_layers", "_queries")

    def __init__(self, path, layers, queries):
        self._path = path
        self._layers = tuple(layers)
        self._queries = dict(zip(KINDS, queries))

    @property
    def path(self):
        """The base file, as given to orna.open."""
        return self._path

    @property
    def layers(self):
        return self._layers

    @property
    def shift(self):
        """float64 (3,): what every coordinate had subtracted before the layers
        stored it as float32 (one shift serves the whole set; zeros for none).
        A point's coordinates in its files are xyz + shift: layer.xyz_world()."""
        if self._layers:
            return self._layers[0].shift
        import numpy as np  # on first use: importing it is most of what `import orna` would cost
        return np.zeros(3)

    @property
    def descriptions(self):
        return tuple(layer.description for layer in self._layers)

    def __len__(self):
        return len(self._layers)

    def __iter__(self):
        return iter(self._layers)

    def __getitem__(self, key):
        if isinstance(key, str):
            wanted = _paths.ascii_upper(key)
            for layer in self._layers:
                if layer.description is not None and layer.description == wanted:
                    return layer
            raise KeyError(f"no layer described {key!r} in this set (it has {', '.join(map(str, self.descriptions))})")
        return self._layers[key]

    def __contains__(self, description):
        return isinstance(description, str) and any(
            layer.description == _paths.ascii_upper(description) for layer in self._layers
        )

    def find(self, kind):
        """Index of the layer a kind query gives ('rgb', 'thermal', 'reflectance' or 'other'), or None."""
        if kind not in self._queries:
            raise ValueError(f"kind must be one of {', '.join(KINDS)}, not {kind!r}")
        index = self._queries[kind]
        return index if 0 <= index < len(self._layers) else None

    def _found(self, kind):
        index = self.find(kind)
        return None if index is None else self._layers[index]

    @property
    def rgb(self):
        return self._found("rgb")

    @property
    def thermal(self):
        return self._found("thermal")

    @property
    def reflectance(self):
        return self._found("reflectance")

    @property
    def other(self):
        return self._found("other")

    def __repr__(self):
        return f"<orna.CaptureSet {self._path!r}: {len(self)} layers {', '.join(map(str, self.descriptions))}>"
