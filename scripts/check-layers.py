#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own.

The layers are the README's layout table, bottom-up; a folder may include its own layer and
those listed before it. Where a lower folder must reach a higher one it declares a hook that the
higher one installs (the README's "Upward hooks"), so no include points up.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent

# Bottom-up. `messages/` is generated text every layer may read; the two constants headers of
# `registration/` hold version and build constants that every layer prints or compares.
LAYERS = [
    "platform",
    "runtime",
    "files",
    "host",
    "params",
    "gpu/backends",
    "gpu/passes",
    "ui",
    "effects",
    "reports",
    "registration",
]
ANYWHERE = (
    "messages/",
    "registration/release_versions.h",
    "registration/build_info.h",
)

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def layer_of(path: str):
    best = None
    for index, name in enumerate(LAYERS):
        if path == name or path.startswith(name + "/"):
            if best is None or len(name) > len(LAYERS[best]):
                best = index
    return best


def main(argv):
    src = pathlib.Path(argv[1]) if len(argv) > 1 else ROOT / "src"
    failures = []
    for file in sorted(src.rglob("*")):
        if file.suffix not in (".h", ".cpp"):
            continue
        own_path = file.relative_to(src).as_posix()
        own = layer_of(own_path)
        if own is None:
            continue
        for included in INCLUDE.findall(file.read_text(encoding="utf-8")):
            if included.startswith(ANYWHERE):
                continue
            target = layer_of(included)
            if target is not None and target > own:
                failures.append(f"{own_path}: includes {included} ({LAYERS[target]} is above {LAYERS[own]})")
    for line in failures:
        print(line)
    if failures:
        print(f"{len(failures)} upward includes; see the layout table in README.md")
        return 1
    print("layers: no upward include")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
