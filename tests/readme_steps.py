#!/usr/bin/env python3
"""Follows the README's Linux steps as a player would, on a fresh account.

    readme_steps.py README.md TARBALL PACKAGE TOOL

Copies TARBALL (a Linux release tarball) and PACKAGE (a .Sims3Pack) into the
Downloads folder of a fresh account, then runs, word for word but for the
tarball's name, the code blocks of the README's "Linux and macOS" section:
the install and the bash PATH line in one terminal, the unpacking in a new
one. The folder those steps name must then hold exactly what TOOL unpacks
from PACKAGE. Last it runs the Linux block of "Uninstalling": the account
must hold what it held before the install, but for the unpacked files,
which are the player's.

As root, the account is a new user, made for the run and removed after it;
otherwise a fresh home folder made from /etc/skel, under the environment of
a login there. Exits 0 when every step did what the README says.
"""

import os
import pwd
import re
import shutil
import subprocess
import sys
import tempfile

UNPACKED = "Downloads/Unpacked"  # the folder the README's steps unpack into


def sections(readme):
    """Each "## " section of the README: its title, its text."""
    parts = re.split(r"^## (.*)$", readme, flags=re.M)
    return {parts[i].strip(): parts[i + 1] for i in range(1, len(parts) - 1, 2)}


def code_blocks(text):
    return re.findall(r"^```\n(.*?)^```$", text, flags=re.M | re.S)


def steps_of(readme, folder):
    """The install, the PATH line, the unpacking and the uninstall, with the
    tarball's folder in place of the README's example."""
    found = sections(readme)
    linux = code_blocks(found["Linux and macOS"])
    uninstalling = found["Uninstalling"]
    uninstall = code_blocks(uninstalling[uninstalling.index("**Linux and macOS**"):])
    if len(linux) < 3 or not uninstall:
        raise SystemExit("README: the Linux and macOS section or its uninstall has lost a block of steps")
    install, path_line, unpack = linux[:3]
    if ".bashrc" not in path_line:
        raise SystemExit("README: the second Linux block is not the bash PATH line")
    named = lambda block: block.replace("s3unpack-VERSION-linux-x86_64", folder)
    return named(install), named(path_line), named(unpack), named(uninstall[0])


def tree(home, left_out=()):
    """Every path under `home` with its bytes (None for a folder), but those
    under `left_out`."""
    found = {}
    for folder, folders, files in os.walk(home):
        for name in folders + files:
            full = os.path.join(folder, name)
            relative = os.path.relpath(full, home)
            if any(relative == out or relative.startswith(out + "/") for out in left_out):
                continue
            if os.path.isdir(full) and not os.path.islink(full):
                found[relative] = None
            elif os.path.islink(full):
                found[relative] = ("link", os.readlink(full))
            else:
                with open(full, "rb") as f:
                    found[relative] = f.read()
    return found


class Account:
    """A fresh account: a user made for the run, or a home from /etc/skel."""

    def __init__(self):
        self.user = None
        if os.geteuid() == 0:
            self.user = f"s3unpack-readme-{os.getpid()}"
            subprocess.run(["useradd", "--create-home", "--shell", "/bin/bash", self.user], check=True)
            self.home = pwd.getpwnam(self.user).pw_dir
        else:
            self.scratch = tempfile.mkdtemp(prefix="s3unpack-readme-")
            self.home = os.path.join(self.scratch, "home")
            shutil.copytree("/etc/skel", self.home, symlinks=True)
        os.makedirs(os.path.join(self.home, "Downloads"), exist_ok=True)

    def give(self, source):
        """Puts `source` into the account's Downloads, as a download lands."""
        target = os.path.join(self.home, "Downloads", os.path.basename(source))
        shutil.copyfile(source, target)
        if self.user:
            entry = pwd.getpwnam(self.user)
            for path in (os.path.dirname(target), target):
                os.chown(path, entry.pw_uid, entry.pw_gid)

    def run(self, script, new_terminal):
        """Runs `script` in bash as the account's user, in its home: in a new
        interactive shell, which reads ~/.bashrc, or in the one the steps
        before ran in. What it printed."""
        name = self.user or pwd.getpwuid(os.geteuid()).pw_name
        environment = ["env", "-i", f"HOME={self.home}", f"USER={name}", f"LOGNAME={name}", "SHELL=/bin/bash",
                       "PATH=/usr/local/bin:/usr/bin:/bin", "TERM=dumb", "LANG=C.UTF-8"]
        command = environment + ["bash"] + (["-i"] if new_terminal else []) + ["-c", f"cd && {script}"]
        if self.user:
            command = ["runuser", "-u", self.user, "--"] + command
        done = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True, text=True)
        return done.stdout + done.stderr

    def remove(self):
        if self.user:
            subprocess.run(["userdel", "--remove", self.user], stderr=subprocess.DEVNULL)
        else:
            shutil.rmtree(self.scratch, ignore_errors=True)


def main(argv):
    if len(argv) != 4:
        raise SystemExit(__doc__)
    readme_path, tarball, package, tool = argv
    folder = os.path.basename(tarball).removesuffix(".tar.gz")
    with open(readme_path, encoding="utf-8") as f:
        install, path_line, unpack, uninstall = steps_of(f.read(), folder)

    # What the package holds, as the program unpacks it.
    expected_dir = tempfile.mkdtemp(prefix="s3unpack-readme-expected-")
    subprocess.run([os.path.abspath(tool), os.path.abspath(package)], cwd=expected_dir, check=True,
                   stdout=subprocess.DEVNULL)
    expected = tree(expected_dir)
    shutil.rmtree(expected_dir)

    account = Account()
    faults = []
    try:
        account.give(tarball)
        account.give(package)
        before = tree(account.home)
        said = account.run(install + path_line, new_terminal=False)
        said += account.run("command -v s3unpack && " + unpack, new_terminal=True)
        print(said)
        unpacked = tree(os.path.join(account.home, UNPACKED))
        if unpacked != expected:
            faults.append(f"{UNPACKED} holds {sorted(unpacked)}, not the package's {sorted(expected)}")
        if os.path.join(account.home, ".local/bin/s3unpack") not in said:
            faults.append("the new terminal does not find s3unpack in ~/.local/bin")
        print(account.run(uninstall, new_terminal=False))
        after = tree(account.home, left_out=(UNPACKED, ".bash_history"))
        before = {path: data for path, data in before.items() if path != ".bash_history"}
        for path in sorted(after.keys() - before.keys()):
            faults.append(f"the uninstall leaves ~/{path}, which the install made")
        for path in sorted(before.keys() - after.keys()):
            faults.append(f"~/{path} is gone")
        for path in sorted(before.keys() & after.keys()):
            if before[path] != after[path]:
                faults.append(f"~/{path} is not as it was before the install")
    finally:
        account.remove()
    for fault in faults:
        print(f"README steps: {fault}", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
