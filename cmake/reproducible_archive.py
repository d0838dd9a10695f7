#!/usr/bin/env python3
"""Writes a release archive again so that the same files give the same bytes.

    reproducible_archive.py ARCHIVE.zip|ARCHIVE.tar.gz

The archive is replaced by one that holds the same entries with the same
bytes, and nothing that depends on who made it, when, or in what folder:

- the entries in sorted order of their names;
- one time for every entry, SOURCE_DATE_EPOCH when it is set (the time of
  the commit, for a release), else the newest time among the entries;
- owner and group 0, without names, and the modes 0755 for a folder or a
  program and 0644 for any other file;
- for a .tar.gz, a gzip header without a name or a time; for a .zip, no
  extra fields, the times in UTC.
"""

import gzip
import io
import os
import stat
import sys
import tarfile
import time
import zipfile


def mode_of(is_dir, mode):
    if is_dir or mode & stat.S_IXUSR:
        return 0o755
    return 0o644


def one_time(times):
    """SOURCE_DATE_EPOCH, else the newest of `times`."""
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    if epoch:
        return int(epoch)
    return max(times, default=0)


def rewrite_tar(path):
    with tarfile.open(path) as archive:
        members = archive.getmembers()
        for member in members:
            if not (member.isdir() or member.isfile()):
                raise SystemExit(f"{path}: {member.name} is neither a folder nor a file")
        contents = {m.name: archive.extractfile(m).read() for m in members if m.isfile()}
    mtime = one_time(int(m.mtime) for m in members)
    tar_bytes = io.BytesIO()
    with tarfile.open(fileobj=tar_bytes, mode="w", format=tarfile.USTAR_FORMAT) as out:
        for member in sorted(members, key=lambda m: m.name):
            entry = tarfile.TarInfo(member.name)
            entry.type = tarfile.DIRTYPE if member.isdir() else tarfile.REGTYPE
            entry.mode = mode_of(member.isdir(), member.mode)
            entry.mtime = mtime
            entry.uid = entry.gid = 0
            entry.uname = entry.gname = ""
            data = contents.get(member.name, b"")
            entry.size = len(data)
            out.addfile(entry, io.BytesIO(data) if member.isfile() else None)
    with open(path + ".new", "wb") as raw:
        with gzip.GzipFile(filename="", mode="wb", fileobj=raw, compresslevel=9, mtime=0) as compressed:
            compressed.write(tar_bytes.getvalue())
    os.replace(path + ".new", path)


def rewrite_zip(path):
    with zipfile.ZipFile(path) as archive:
        infos = archive.infolist()
        contents = {i.filename: archive.read(i) for i in infos if not i.is_dir()}
        # A zip made on Unix records the Unix mode; any other, none.
        modes = {i.filename: i.external_attr >> 16 if i.create_system == 3 else 0 for i in infos}
    # The DOS time of a zip, with no time zone: the epoch's in UTC, from 1980
    # on, in even seconds.
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    if epoch:
        date_time = time.gmtime(max(int(epoch), 315532800))[:6]
    else:
        date_time = max((i.date_time for i in infos), default=(1980, 1, 1, 0, 0, 0))
    with zipfile.ZipFile(path + ".new", "w") as out:
        for info in sorted(infos, key=lambda i: i.filename):
            entry = zipfile.ZipInfo(info.filename, date_time)
            entry.create_system = 3
            is_dir = info.is_dir()
            kind = stat.S_IFDIR if is_dir else stat.S_IFREG
            entry.external_attr = (kind | mode_of(is_dir, modes[info.filename])) << 16
            if is_dir:
                entry.external_attr |= 0x10  # the MS-DOS folder attribute
                out.writestr(entry, b"")
            else:
                entry.compress_type = zipfile.ZIP_DEFLATED
                out.writestr(entry, contents[info.filename], compresslevel=9)
    os.replace(path + ".new", path)


def main(argv):
    if len(argv) != 1:
        raise SystemExit(__doc__)
    path = argv[0]
    if path.endswith(".zip"):
        rewrite_zip(path)
    elif path.endswith((".tar.gz", ".tgz")):
        rewrite_tar(path)
    else:
        raise SystemExit(f"{path}: neither a .zip nor a .tar.gz")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
