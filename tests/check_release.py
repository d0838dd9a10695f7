#!/usr/bin/env python3
"""Makes a release in a fresh folder and checks what it holds.

    check_release.py OUT RESULT NAME=SOURCE... -- COMMAND...

Empties the folder OUT, runs COMMAND (which must exit 0), then reads RESULT,
a path under OUT: a .zip, a .tar.gz or "." for the folder OUT itself. It fails
unless RESULT exists and its files are exactly the NAMEs (folders are not
counted; each NAME once), each byte for byte the file SOURCE, and each that is
executable as SOURCE is executable there too, where the release records modes.
"""

import os
import shutil
import stat
import subprocess
import sys
import tarfile
import zipfile


def zip_files(path):
    """(name, mode or None, read) for each file of a zip, folders left out."""
    with zipfile.ZipFile(path) as archive:
        if archive.testzip() is not None:
            raise SystemExit(f"{path}: a member fails its CRC check")
        for info in archive.infolist():
            if info.is_dir():
                continue
            # Unix modes are recorded only by zips made on Unix-like systems.
            mode = info.external_attr >> 16 if info.create_system == 3 else None
            if mode is not None and not stat.S_ISREG(mode):
                raise SystemExit(f"{path}: {info.filename} is not a plain file")
            yield info.filename, mode, lambda info=info: archive.read(info)


def tar_files(path):
    with tarfile.open(path) as archive:
        for member in archive.getmembers():
            if member.isdir():
                continue
            if not member.isfile():
                raise SystemExit(f"{path}: {member.name} is not a plain file")
            yield member.name, member.mode, lambda member=member: archive.extractfile(member).read()


def tree_files(path):
    for folder, _, names in os.walk(path):
        for name in names:
            full = os.path.join(folder, name)
            info = os.lstat(full)
            relative = os.path.relpath(full, path).replace(os.sep, "/")
            if not stat.S_ISREG(info.st_mode):
                raise SystemExit(f"{path}: {relative} is not a plain file")
            yield relative, info.st_mode, lambda full=full: open(full, "rb").read()


def main(argv):
    if "--" not in argv or argv.index("--") < 2:
        raise SystemExit(__doc__)
    split = argv.index("--")
    out, result, *pairs = argv[:split]
    command = argv[split + 1:]
    if not pairs or not command:
        raise SystemExit(__doc__)
    expected = {}
    for pair in pairs:
        name, equals, source = pair.partition("=")
        if not equals or not name or not source:
            raise SystemExit(f"not NAME=SOURCE: {pair}")
        expected[name] = source

    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    status = subprocess.run(command).returncode
    if status != 0:
        raise SystemExit(f"{' '.join(command)} exited with {status}")

    path = os.path.join(out, result)
    if result == ".":
        files = tree_files(path)
    elif not os.path.isfile(path):
        made = sorted(os.listdir(out))
        raise SystemExit(f"no {result} in {out}; it holds {made}")
    elif result.endswith(".zip"):
        files = zip_files(path)
    elif result.endswith((".tar.gz", ".tgz")):
        files = tar_files(path)
    else:
        raise SystemExit(f"{result}: neither a .zip, a .tar.gz nor a folder")

    faults = []
    seen = set()
    for name, mode, read in files:
        print(f"{result}: {name}")
        if name in seen:
            faults.append(f"{name} is there more than once")
            continue
        seen.add(name)
        source = expected.get(name)
        if source is None:
            faults.append(f"{name} does not belong there")
            continue
        with open(source, "rb") as original:
            if read() != original.read():
                faults.append(f"{name} differs from {source}")
        if mode is not None and os.stat(source).st_mode & stat.S_IXUSR and not mode & stat.S_IXUSR:
            faults.append(f"{name} is not executable, as {source} is")
    faults += [f"{name} is missing" for name in sorted(expected.keys() - seen)]
    for fault in faults:
        print(f"{result}: {fault}", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
