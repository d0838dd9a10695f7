#!/usr/bin/env python3
"""Makes a release in a fresh folder and checks what it holds.

    check_release.py OUT RESULT NAME=SOURCE... -- COMMAND...

Empties the folder OUT, runs COMMAND (which must exit 0), then reads RESULT,
a path under OUT: a .zip, a .tar.gz or "." for the folder OUT itself. It fails
unless RESULT exists and its files are exactly the NAMEs (folders are not
counted; each NAME once), each byte for byte the file SOURCE, and each that is
executable as SOURCE is executable there too, where the release records modes.

A NAME that ends in .txt, or the LICENSE, is a document for the player to
read: in a .zip, every line of it ends with CR LF, and one that holds any
byte past ASCII starts with the UTF-8 byte order mark, for Notepad on every
Windows from Vista on; elsewhere its lines end with LF alone, without a
mark. A .txt holds no Markdown link nor comment, and every file name in it
that ends in .txt or .md is the name of a file beside it.

An archive must be reproducible: its entries in sorted order, one time for
all of them (SOURCE_DATE_EPOCH when it is set), owner and group 0 without
names, the mode 0755 or 0644, and a gzip header without a name or a time.
"""

import os
import re
import shutil
import stat
import subprocess
import sys
import tarfile
import time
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


def epoch():
    """SOURCE_DATE_EPOCH as a number, or None when it is not set."""
    value = os.environ.get("SOURCE_DATE_EPOCH")
    return int(value) if value else None


def order_and_time_faults(names, times, wanted):
    """What is wrong with an archive's entry names and their times: the names
    out of sorted order, or times other than `wanted` (SOURCE_DATE_EPOCH's,
    in the archive's own form), or, with no `wanted`, not all the same."""
    faults = []
    if names != sorted(names):
        faults.append(f"its entries are not in sorted order: {names}")
    if wanted is not None:
        if times != {wanted}:
            faults.append(f"its entries' times are {sorted(times)}, not SOURCE_DATE_EPOCH's {wanted}")
    elif len(times) > 1:
        faults.append(f"its entries have different times: {sorted(times)}")
    return faults


def zip_reproducible(path):
    """What keeps a zip from being the same bytes whoever makes it, whenever."""
    faults = []
    with zipfile.ZipFile(path) as archive:
        infos = archive.infolist()
    # A zip entry's time carries no zone, and counts in steps of two seconds.
    wanted = None
    if epoch() is not None:
        wanted = time.gmtime(epoch())[:5] + (time.gmtime(epoch()).tm_sec // 2 * 2,)
    faults += order_and_time_faults([info.filename for info in infos], {info.date_time for info in infos}, wanted)
    for info in infos:
        mode = info.external_attr >> 16
        if info.create_system != 3 or stat.S_IMODE(mode) not in (0o755, 0o644):
            faults.append(f"{info.filename} has the mode {oct(mode)} (system {info.create_system}), not 0755 or 0644")
        if info.extra:
            faults.append(f"{info.filename} has extra fields, such as times or owners")
    return faults


def tar_reproducible(path):
    faults = []
    with open(path, "rb") as raw:
        header = raw.read(10)
    # The gzip header: flags at byte 3 (8: a file name follows), the time at 4 to 7.
    if len(header) < 10 or header[3] & 0x08 or header[4:8] != bytes(4):
        faults.append("its gzip header carries a file name or a time")
    with tarfile.open(path) as archive:
        members = archive.getmembers()
    faults += order_and_time_faults([member.name for member in members], {member.mtime for member in members}, epoch())
    for member in members:
        if (member.uid, member.gid, member.uname, member.gname) != (0, 0, "", ""):
            faults.append(f"{member.name} is owned by {member.uname or member.uid}:{member.gname or member.gid}, not 0:0")
        if member.mode not in (0o755, 0o644):
            faults.append(f"{member.name} has the mode {oct(member.mode)}, not 0755 or 0644")
    return faults


BOM = b"\xef\xbb\xbf"


def text_faults(name, text, line_end, names):
    """What is wrong with the player's document `name` of an archive that
    holds `names`, its lines meant to end with `line_end`."""
    faults = []
    cr_lf = line_end == b"\r\n"
    marked = text.startswith(BOM)
    if cr_lf and not marked and any(byte >= 0x80 for byte in text):
        faults.append(f"{name} holds UTF-8 without a byte order mark, which Notepad before Windows 10 1903 garbles")
    if not cr_lf and marked:
        faults.append(f"{name} starts with a byte order mark")
    if marked:
        text = text[len(BOM):]
    faults += text_line_faults(name, text, cr_lf)
    if name.endswith(".txt"):
        faults += markdown_faults(name, text, names)
    return faults


def text_line_faults(name, text, cr_lf):
    """Whether every line of `text` ends as it should."""
    faults = []
    lines = text.split(b"\n")
    if lines[-1] != b"":
        faults.append(f"{name} does not end with a line end")
    for number, line in enumerate(lines[:-1], 1):
        body = line[:-1] if cr_lf and line.endswith(b"\r") else line
        if line.endswith(b"\r") != cr_lf or b"\r" in body:
            faults.append(f"{name}:{number} does not end with {'CR LF' if cr_lf else 'LF alone'}")
            break
    return faults


def markdown_faults(name, text, names):
    """What is left of the Markdown in a .txt, and the files it names that
    are not beside it."""
    faults = []
    if re.search(rb"\]\(", text):
        faults.append(f"{name} holds a Markdown link")
    # The marks that the Markdown hides, such as the man macros that only
    # the man page holds, are not the player's to read.
    if b"<!--" in text or b"-->" in text:
        faults.append(f"{name} holds a comment of its Markdown")
    folder = name.rpartition("/")[0]
    for mentioned in sorted(set(re.findall(rb"[\w./-]*\w\.(?:txt|md)\b", text))):
        beside = (folder + "/" if folder else "") + mentioned.decode()
        if beside not in names:
            faults.append(f"{name} names {mentioned.decode()}, which is not beside it")
    return faults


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
    faults = []
    line_end = b"\n"
    if result == ".":
        files = tree_files(path)
    elif not os.path.isfile(path):
        made = sorted(os.listdir(out))
        raise SystemExit(f"no {result} in {out}; it holds {made}")
    elif result.endswith(".zip"):
        files = zip_files(path)
        faults += zip_reproducible(path)
        line_end = b"\r\n"
    elif result.endswith((".tar.gz", ".tgz")):
        files = tar_files(path)
        faults += tar_reproducible(path)
    else:
        raise SystemExit(f"{result}: neither a .zip, a .tar.gz nor a folder")

    seen = set()
    texts = {}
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
        data = read()
        with open(source, "rb") as original:
            if data != original.read():
                faults.append(f"{name} differs from {source}")
        if mode is not None and os.stat(source).st_mode & stat.S_IXUSR and not mode & stat.S_IXUSR:
            faults.append(f"{name} is not executable, as {source} is")
        if name.endswith(".txt") or name.rpartition("/")[2] == "LICENSE":
            texts[name] = data
    faults += [f"{name} is missing" for name in sorted(expected.keys() - seen)]
    for name, text in sorted(texts.items()):
        faults += text_faults(name, text, line_end, seen)
    for fault in faults:
        print(f"{result}: {fault}", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
