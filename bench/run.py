#!/usr/bin/env python3
"""Unpacking speed and memory of s3unpack against GNU tar, a baseline copier,
the floor and cat.

Generates each workload from a seed as a Sims3Pack, as an equivalent tar
archive and as the list of entries that the baseline and the floor read;
then runs s3unpack, tar -xf, the baseline, the floor and cat interleaved,
each run in a fresh folder (empty, or for the "again" workload holding an
older version of every file, as when an updated download is unpacked over
the old one), and prints the median wall time and the peak memory of each.
Checks that s3unpack, tar, the baseline and the floor produced
byte-identical files.

The baseline copies each entry in the plainest way (one read, one write,
the file created under its name). The floor copies each entry with the least
work that leaves no name half-written after a kill: an unnamed file,
written once, linked in under its name when complete, closed.

With --idle SECONDS, every timed run of every tool starts after the machine
has been idle that long (the folder prepared and synced first): on a virtual
machine whose host takes back memory left free, touching that memory again
costs far more than in back-to-back runs.

--program PATH times that s3unpack in place of the one built here; with
--compare PATH another s3unpack (such as an older build) runs in the same
interleaved rounds, checked the same way, and the table gets its columns.

    python3 bench/run.py [--quick] [--runs N] [--idle SECONDS] [--seed S] [--work DIR] [--only WORKLOAD ...]
                         [--program PATH] [--compare PATH]
"""
import argparse
import hashlib
import os
import random
import shutil
import statistics
import struct
import subprocess
import sys
import tarfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MIB = 1 << 20
KIB = 1 << 10


def workloads(quick):
    """name -> list of packages, each a list of (entry name, size). A name
    that ends in ", again" is unpacked into a folder that already holds an
    older version of every file."""
    scale = 16 if quick else 1
    def pkg_names(prefix, count):
        return ["0x%016x.package" % (0x5EED0000 + prefix * 1000 + i) for i in range(count)]
    typical = [list(zip(pkg_names(1, 3), [2 * MIB // scale, 8 * MIB // scale, 24 * MIB // scale])) +
               [("0x%016x.png" % (0xAB00 + i), 40 * KIB) for i in range(3)]]
    world = [[("0x0000000000c0ffee.package", 512 * MIB // scale), ("0x0000000000c0ffee.png", 40 * KIB)]]
    many = [[("e%05d.package" % i, 4 * KIB) for i in range(20000 // (10 if quick else 1))]]
    batch = [[("p%03d_%d.package" % (p, i), 200 * KIB) for i in range(5)]
             for p in range(200 // (10 if quick else 1))]
    return {"typical download": typical, "custom world": world, "many small": many,
            "many small, again": many, "batch": batch}


def manifest_for(entries):
    parts = ['<?xml version="1.0" encoding="utf-8"?>\r\n',
             '<Sims3Package Type="Sims3Pack" SubType="0x00000000">\r\n',
             "  <DisplayName><![CDATA[Benchmark]]></DisplayName>\r\n"]
    offset = 0
    for name, size in entries:
        parts.append("  <PackagedFile>\r\n    <Type>Package</Type>\r\n    <Name>%s</Name>\r\n"
                     "    <Length>%d</Length>\r\n    <Offset>%d</Offset>\r\n  </PackagedFile>\r\n"
                     % (name, size, offset))
        offset += size
    parts.append("</Sims3Package>\r\n")
    return "".join(parts).encode()


def generate(directory, packages, rng, with_old):
    """Writes the packages, the tar archives and the baseline list; returns
    (package paths, tar paths, list path, expected file hashes, and, with
    with_old, tar paths of an older version of the same files)."""
    os.makedirs(directory, exist_ok=True)
    package_paths, tar_paths, old_tar_paths, expected = [], [], [], {}
    list_lines = []
    files_dir = os.path.join(directory, "files")
    for index, entries in enumerate(packages):
        manifest = manifest_for(entries)
        path = os.path.join(directory, "p%03d.Sims3Pack" % index)
        tar_path = os.path.join(directory, "p%03d.tar" % index)
        list_lines.append("package %s" % path)
        data_start = 17 + len(manifest)
        os.makedirs(files_dir, exist_ok=True)
        with open(path, "wb") as out:
            out.write(struct.pack("<I", 7) + b"TS3Pack" + b"\x01\x00" + struct.pack("<i", len(manifest)))
            out.write(manifest)
            position = data_start
            for name, size in entries:
                digest = hashlib.sha256()
                with open(os.path.join(files_dir, name), "wb") as f:
                    for start in range(0, size, 16 * MIB):  # randbytes takes at most 256 MiB
                        chunk = rng.randbytes(min(16 * MIB, size - start))
                        out.write(chunk)
                        f.write(chunk)
                        digest.update(chunk)
                expected[name] = digest.hexdigest()
                list_lines.append("%d %d %s" % (position, size, name))
                position += size
        with tarfile.open(tar_path, "w", format=tarfile.GNU_FORMAT) as tar:
            for name, _ in entries:
                tar.add(os.path.join(files_dir, name), arcname=name)
        if with_old:
            # The same names with other bytes of the same sizes: the
            # download's older version, for a folder that already holds it.
            old_tar_path = os.path.join(directory, "p%03d-old.tar" % index)
            with tarfile.open(old_tar_path, "w", format=tarfile.GNU_FORMAT) as tar:
                for name, size in entries:
                    old = os.path.join(files_dir, name)
                    with open(old, "wb") as f:
                        for start in range(0, size, 16 * MIB):
                            f.write(b"\xa5" * min(16 * MIB, size - start))
                    tar.add(old, arcname=name)
            old_tar_paths.append(old_tar_path)
        package_paths.append(path)
        tar_paths.append(tar_path)
    shutil.rmtree(files_dir)
    list_path = os.path.join(directory, "entries.list")
    with open(list_path, "w") as f:
        f.write("\n".join(list_lines) + "\n")
    return package_paths, tar_paths, list_path, expected, old_tar_paths


def run(command, cwd, memory_file):
    """Runs command in cwd; returns (seconds, peak resident MiB).

    The peak comes from GNU time, whose own child starts small: a child forked
    from this Python process would report Python's size as its peak."""
    start = time.perf_counter()
    process = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", memory_file] + command,
                             cwd=cwd, stdout=subprocess.DEVNULL)
    seconds = time.perf_counter() - start
    if process.returncode != 0:
        sys.exit("failed: %s" % " ".join(command))
    with open(memory_file) as f:
        return seconds, int(f.read().split()[-1]) / 1024.0


def tree_hashes(directory):
    hashes = {}
    for name in os.listdir(directory):
        with open(os.path.join(directory, name), "rb") as f:
            hashes[name] = hashlib.file_digest(f, "sha256").hexdigest()
    return hashes


def build_tools():
    subprocess.run(["cmake", "--workflow", "--preset", "release"], cwd=ROOT, check=True,
                   stdout=subprocess.DEVNULL)
    build = os.path.join(ROOT, "build", "release")
    return (os.path.join(build, "s3unpack"), os.path.join(build, "bench", "baseline_copy"),
            os.path.join(build, "bench", "floor_copy"))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--quick", action="store_true", help="small workloads, for a smoke run")
    parser.add_argument("--runs", type=int, help="runs of each tool per workload (default 7, quick 2)")
    parser.add_argument("--idle", type=float, default=0, metavar="SECONDS",
                        help="sleep this long before every timed run, after its folder is prepared and synced "
                             "(default 0)")
    parser.add_argument("--seed", type=int, default=2026)
    parser.add_argument("--work", default=os.path.join(ROOT, "build", "bench"), help="folder for the workloads")
    parser.add_argument("--only", action="append", metavar="WORKLOAD",
                        help="run this workload only (repeatable), such as 'many small, again'")
    parser.add_argument("--program", metavar="PATH", help="time this s3unpack instead of the one built here")
    parser.add_argument("--compare", metavar="PATH",
                        help="time this s3unpack too, in the same interleaved rounds (such as an older build)")
    args = parser.parse_args()
    runs = args.runs or (2 if args.quick else 7)
    if args.idle < 0:
        parser.error("--idle takes a number of seconds, 0 or more")

    s3unpack, baseline, floor = build_tools()
    if args.program:
        s3unpack = os.path.abspath(args.program)
    compared = os.path.abspath(args.compare) if args.compare else None
    shutil.rmtree(args.work, ignore_errors=True)
    rows = []
    chosen = workloads(args.quick)
    if args.only:
        unknown = [name for name in args.only if name not in chosen]
        if unknown:
            sys.exit("unknown workload: %s (known: %s)" % (", ".join(unknown), "; ".join(chosen)))
        chosen = {name: chosen[name] for name in args.only}
    for workload, packages in chosen.items():
        rng = random.Random("%d/%s" % (args.seed, workload))
        data_dir = os.path.join(args.work, workload.replace(" ", "-"))
        again = workload.endswith(", again")
        package_paths, tar_paths, list_path, expected, old_tar_paths = generate(data_dir, packages, rng, again)
        tar_loop = "for f in \"$@\"; do tar -xf \"$f\" || exit 1; done"
        tools = {
            "s3unpack": [s3unpack] + package_paths,
            "tar": ["tar", "-xf", tar_paths[0]] if len(tar_paths) == 1 else
                   ["sh", "-c", tar_loop, "sh"] + tar_paths,
            "baseline": [baseline, list_path],
            "floor": [floor, list_path],
            "cat": ["sh", "-c", 'cat "$@" > all.bin', "sh"] + package_paths,
        }
        if compared:
            tools["compared"] = [compared] + package_paths
        times = {name: [] for name in tools}
        peaks = {name: 0.0 for name in tools}
        out = os.path.join(args.work, "out")
        for attempt in range(runs):
            for name, command in tools.items():  # interleaved: A B C D A B C D ...
                shutil.rmtree(out, ignore_errors=True)
                os.makedirs(out)
                if again:
                    for old in old_tar_paths:
                        subprocess.run(["tar", "-xf", old], cwd=out, check=True)
                subprocess.run(["sync"], check=True)
                time.sleep(args.idle)
                seconds, peak = run(command, out, os.path.join(args.work, "peak.txt"))
                times[name].append(seconds)
                peaks[name] = max(peaks[name], peak)
                if name != "cat" and (attempt == 0 or name == "compared") and tree_hashes(out) != expected:
                    sys.exit("%s produced other files than expected on %s" % (name, workload))
        shutil.rmtree(out, ignore_errors=True)
        shutil.rmtree(data_dir, ignore_errors=True)
        median = {name: statistics.median(values) for name, values in times.items()}
        rows.append((workload, median, peaks))

    print("%d cores; median of %d interleaved runs%s; all outputs byte-identical%s"
          % (os.cpu_count(), runs, ", each after %g s idle" % args.idle if args.idle else "",
             " (quick sizes)" if args.quick else ""))
    print()
    extra = " compared | compared/tar | compared/floor | peak MiB compared |" if compared else ""
    print("| workload | s3unpack | tar | baseline | floor | cat | s3unpack/tar | s3unpack/baseline "
          "| s3unpack/floor | peak MiB s3unpack / tar / baseline / floor |" + extra)
    print("|---|---|---|---|---|---|---|---|---|---|" + ("---|---|---|---|" if compared else ""))
    for workload, median, peaks in rows:
        line = ("| %s | %.3f s | %.3f s | %.3f s | %.3f s | %.3f s | %.2f | %.2f | %.2f "
                "| %.1f / %.1f / %.1f / %.1f |") % (
            workload, median["s3unpack"], median["tar"], median["baseline"], median["floor"], median["cat"],
            median["s3unpack"] / median["tar"], median["s3unpack"] / median["baseline"],
            median["s3unpack"] / median["floor"],
            peaks["s3unpack"], peaks["tar"], peaks["baseline"], peaks["floor"])
        if compared:
            line += " %.3f s | %.2f | %.2f | %.1f |" % (median["compared"], median["compared"] / median["tar"],
                                                        median["compared"] / median["floor"], peaks["compared"])
        print(line)

if __name__ == "__main__":
    main()
