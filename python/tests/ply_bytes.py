"""PLY files read straight from their bytes with NumPy: an oracle that shares no code with the library."""

import numpy as np

_TYPES = {"char": "i1", "uchar": "u1", "short": "i2", "ushort": "u2", "int": "i4", "uint": "u4",
          "float": "f4", "double": "f8", "int8": "i1", "uint8": "u1", "int16": "i2", "uint16": "u2",
          "int32": "i4", "uint32": "u4", "float32": "f4", "float64": "f8"}


def header(path):
    """(format word, vertex count, [(name, type)] of the vertex element, data offset)."""
    data = open(path, "rb").read()
    end = data.index(b"end_header\n") + len(b"end_header\n")
    form, count, properties, element = None, 0, [], None
    for line in data[:end].decode("ascii").splitlines():
        words = line.split()
        if words[:1] == ["format"]:
            form = words[1]
        elif words[:1] == ["element"]:
            element = words[1]
            if element == "vertex":
                count = int(words[2])
        elif words[:1] == ["property"] and element == "vertex":
            properties.append((words[-1], " ".join(words[1:-1])))
    return form, count, properties, end


def binary_vertices(path):
    """The vertex records of a binary PLY file whose vertex element comes first, as a structured array."""
    form, count, properties, offset = header(path)
    order = {"binary_little_endian": "<", "binary_big_endian": ">"}[form]
    dtype = np.dtype([(name, order + _TYPES[kind]) for name, kind in properties])
    return np.frombuffer(open(path, "rb").read(), dtype=dtype, count=count, offset=offset)
