#!/usr/bin/env python3
"""Parses a frame document with a real JSON parser and prints it one value per field, for
C++ tests: "W hwnd zidx left top width height" per window, then "I x y w h img" per image.
Fails on anything that is not strict JSON of the document's shape."""
import json
import sys


def reject(constant):
    raise ValueError("not JSON: " + constant)


def main():
    with open(sys.argv[1], "rb") as f:
        text = f.read().decode("ascii")
    doc = json.loads(text, parse_constant=reject)
    # The pointer's serial follows the windows where the desktop tells the shape.
    assert list(doc) in (["windows"], ["windows", "cursor"]), list(doc)
    assert type(doc.get("cursor", 0)) is int and doc.get("cursor", 0) >= 0
    for w in doc["windows"]:
        keys = ["hwnd", "zidx", "left", "top", "width", "height"]
        assert list(w) in (keys, keys + ["imgs"]), list(w)
        assert isinstance(w["hwnd"], str) and all(type(w[k]) is int for k in keys[1:])
        print("W", w["hwnd"], *(w[k] for k in keys[1:]))
        for img in w.get("imgs", []):
            assert list(img) == ["x", "y", "w", "h", "img"], list(img)
            print("I", img["x"], img["y"], img["w"], img["h"], img["img"])


if __name__ == "__main__":
    main()
