#!/usr/bin/env python3
"""Compares what a native plug-in library exports with what its DLL exports.

usage: compare_exports.py NM LIBRARY.so MODULE.def [LIBRARY.so MODULE.def ...]

The module-definition file is the DLL's export table (the plain exports from
the plug-in's contract header and, for the camera, the class's symbols taken
from the objects by the same rule as for the DLL). The native library must
export every name in it and nothing else; DllMain is the Windows loader's
entry point and has no counterpart in a shared object.
"""
import re
import subprocess
import sys

WINDOWS_ONLY = {"DllMain"}


def def_names(path):
    names = set()
    in_exports = False
    for line in open(path):
        line = line.split(";", 1)[0].strip()
        if not line:
            continue
        if line.split()[0] in ("LIBRARY", "NAME"):
            continue
        if line == "EXPORTS":
            in_exports = True
            continue
        if in_exports:
            names.add(re.split(r"[\s=@]", line, 1)[0])
    return names


def exported(nm, library):
    out = subprocess.run([nm, "-D", "--defined-only", "--format=posix", library],
                         check=True, capture_output=True, text=True).stdout
    return {line.split()[0] for line in out.splitlines() if line.strip()}


def main(args):
    if len(args) < 3 or len(args) % 2 != 1:
        print(__doc__)
        return 2
    nm = args[0]
    failed = 0
    for library, definition in zip(args[1::2], args[2::2]):
        want = def_names(definition) - WINDOWS_ONLY
        got = exported(nm, library)
        if not want:
            print("FAIL %s lists no export" % definition)
            failed += 1
            continue
        for name in sorted(want - got):
            print("FAIL %s does not export %s, which the DLL does" % (library, name))
        for name in sorted(got - want):
            print("FAIL %s exports %s, which the DLL does not" % (library, name))
        if want == got:
            print("ok   %s exports exactly the %d names of %s" % (library, len(want), definition))
        else:
            failed += 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
