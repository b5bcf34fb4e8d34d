#!/usr/bin/python3
"""The installed program and what ships it: the command line, make install and
uninstall, the Debian package, the release archives and their reproducibility.

    package_test.py --source DIR --version X.Y.Z --vgamix PROGRAM --work DIR CASE
    package_test.py --list

The case `release_builds` runs first (a ctest fixture): it copies the source tree into
two folders and runs `make release` in each, the second later, with another umask and
time zone. The other cases look at what those builds made.
"""

import atexit
import gzip
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile
import time
import zipfile

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from cases import Cases, Failure, main as run_main  # noqa: E402
from xserver import XServerError, start_xvfb, stop_process  # noqa: E402

BUILD_JOBS = 4
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
# What `make install` puts below the prefix.
INSTALLED_FILES = sorted(
    ["bin/vgamix", "share/applications/vgamix.desktop", "share/doc/vgamix/README.md",
     "share/doc/vgamix/copyright", "share/icons/hicolor/scalable/apps/vgamix.svg",
     "share/man/man1/vgamix.1", "share/metainfo/vgamix.metainfo.xml", "share/vgamix/VGAMIX.COM",
     "share/vgamix/VGACONV.COM", "share/vgamix/VGAEXP.COM"]
    + ["share/icons/hicolor/%dx%d/apps/vgamix.png" % (size, size) for size in ICON_SIZES])
# The package has Debian's layout: a compressed manual page and a changelog.
PACKAGE_FILES = sorted(
    ["usr/" + name.replace("man1/vgamix.1", "man1/vgamix.1.gz") for name in INSTALLED_FILES]
    + ["usr/share/doc/vgamix/changelog.gz"])
# The FreeDOS package layout.
DOS_ZIP_FILES = ["APPINFO/VGAMIX.LSM", "BIN/VGACONV.COM", "BIN/VGAEXP.COM", "BIN/VGAMIX.COM", "DOC/VGAMIX/COPYING",
                 "DOC/VGAMIX/VGAMIX.TXT"]
WINDOWS_ZIP_FILES = ["COPYING.TXT", "README.TXT", "vgamix.exe"]
# The licence's text, as Debian ships it, in every archive for users.
LICENCE = "/usr/share/common-licenses/GPL-2"
# The fields of a FreeDOS LSM record.
LSM_FIELDS = {"Title", "Version", "Entered-date", "Description", "Summary", "Keywords", "Author",
              "Maintained-by", "Primary-site", "Alternate-site", "Original-site", "Platforms", "Copying-policy",
              "Wiki-site", "Mirror-site", "Modified-date", "Files"}
USAGE_LINE = "Usage: vgamix [--help | --version | export FORMAT [FILE...] | import FILE...]\n"
DOS_USAGE_LINE = b"Usage: VGAMIX [/?]\r\n"


def run(command, timeout=300, check=True, **options):
    result = subprocess.run(command, capture_output=True, text=True, timeout=timeout,
                            stdin=subprocess.DEVNULL, **options)
    if check and result.returncode != 0:
        raise Failure("%s failed (%d): %s%s" % (" ".join(command), result.returncode, result.stdout[-2000:],
                                               result.stderr[-2000:]))
    return result


class Context:
    def __init__(self, options):
        self.options = options
        self.version = options.version
        self.work = options.work
        self.first_tree = os.path.join(self.work, "first", "vgamix")
        self.second_tree = os.path.join(self.work, "second", "a", "longer", "path", "vgamix")
        self._unpacked = None

    @property
    def deb_name(self):
        return "vgamix_%s_amd64.deb" % self.version

    def release(self, tree=None):
        return os.path.join(tree or self.first_tree, "build", "release")

    def deb(self):
        return os.path.join(self.release(), self.deb_name)

    def epoch(self):
        with open(os.path.join(self.work, "SOURCE_DATE_EPOCH")) as file:
            return int(file.read())

    def unpacked(self):
        """The package's files, unpacked for this case alone."""
        if self._unpacked is None:
            self._unpacked = tempfile.mkdtemp(prefix="vgamix-unpacked-")
            atexit.register(shutil.rmtree, self._unpacked, True)
            run(["dpkg-deb", "-x", self.deb(), self._unpacked])
        return self._unpacked


# ---------------------------------------------------------------------------------
# The command line of the desktop program


def desktop_run(program, arguments, env, folder):
    result = subprocess.run([program] + arguments, cwd=folder, env=env, capture_output=True, text=True,
                            stdin=subprocess.DEVNULL, timeout=10)
    left = sorted(os.listdir(folder))
    if left:
        raise Failure("vgamix %s left %s in its folder" % (" ".join(arguments), left))
    return result


def check_command_line(program, version, env, folder, failures):
    def expect(arguments, status, stdout_check, stderr):
        try:
            result = desktop_run(program, arguments, env, folder)
        except subprocess.TimeoutExpired:
            failures.append("vgamix %r did not end: it started the mixer" % arguments)
            return
        except Failure as failure:
            failures.append(str(failure))
            return
        shown = "vgamix %r" % arguments
        if result.returncode != status:
            failures.append("%s: status %d, expected %d" % (shown, result.returncode, status))
        complaint = stdout_check(result.stdout)
        if complaint:
            failures.append("%s: standard output %s: %r" % (shown, complaint, result.stdout))
        if result.stderr != stderr:
            failures.append("%s: standard error is %r, expected %r" % (shown, result.stderr, stderr))

    def help_text(text):
        if not text.startswith(USAGE_LINE):
            return "does not start with the usage"
        for needed in ("Left, Right", "Up, Down", "Home", "Ins", "End", "COLORS.TXT", "COLORS.BAK",
                       "current directory", "Exit status", "--version"):
            if needed not in text:
                return "does not mention %r" % needed
        return None

    def version_text(text):
        lines = text.split("\n")
        if lines[0] != "vgamix " + version:
            return "does not start with 'vgamix %s'" % version
        if len(lines) != 3 or lines[2] != "" or "GPL version 2" not in lines[1]:
            return "is not the version and one line on the font's licence"
        return None

    def empty(text):
        return "is not empty" if text else None

    for asking in (["--help"], ["-h"]):
        expect(asking, 0, help_text, "")
    expect(["--version"], 0, version_text, "")
    # The Windows words for help are no Linux option.
    for bad in (["-x"], ["--hepl"], ["--help", "--version"], ["--version", "extra"], ["help"], [""],
                ["-h", "--help"], ["-H"], ["/?"], ["-?"], ["COLORS.TXT"]):
        expect(bad, 2, empty, USAGE_LINE)


def case_command_line(context):
    """--help, --version and bad usage, with no display and with a live X server:
    statuses, texts, nothing opened. With the server, a program that wrongly started
    the mixer would open its window and wait for keys, and so time out."""
    failures = []
    program = context.options.vgamix
    folder = tempfile.mkdtemp(prefix="vgamix-options-")
    try:
        env = {key: value for key, value in os.environ.items()
               if key not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
        check_command_line(program, context.version, env, folder, failures)
        try:
            server, display = start_xvfb("1024x768")
        except XServerError as error:
            raise Failure(str(error))
        try:
            check_command_line(program, context.version, dict(env, DISPLAY=display), folder, failures)
        finally:
            stop_process(server)
        # A help that cannot be written is a failure, not a silent success.
        with open("/dev/full", "w") as full:
            result = subprocess.run([program, "--help"], stdout=full, stderr=subprocess.DEVNULL, env=env,
                                    cwd=folder, timeout=10)
        if result.returncode != 1:
            failures.append("vgamix --help >/dev/full: status %d, expected 1" % result.returncode)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return failures


NUMBER_WORDS = {1: "one", 2: "two", 3: "three", 4: "four", 5: "five", 6: "six"}


def case_manual_facts(context):
    """The manual page as configured tells what the program does: a record of as many
    lines as a log that the program writes has, and SEE ALSO naming the programs it
    goes with."""
    failures = []
    page = os.path.join(os.path.dirname(context.options.vgamix), "packaging", "vgamix.1")
    text = run(["groff", "-man", "-Tutf8", "-P-cbou", page]).stdout
    folder = tempfile.mkdtemp(prefix="vgamix-manual-")
    try:
        palette = os.path.join(context.options.source, "tests", "data", "import", "shades.gpl")
        env = {key: value for key, value in os.environ.items() if key not in ("DISPLAY", "WAYLAND_DISPLAY")}
        run([context.options.vgamix, "import", palette], cwd=folder, env=env, timeout=30)
        with open(os.path.join(folder, "COLORS.TXT"), "rb") as file:
            lines = file.read().split(b"\r\n")[:-1]
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    records = sum(line.startswith(b"'  DESCRIPTION:") for line in lines)
    if records < 2 or (len(lines) - 1) % records:
        raise Failure("an import wrote %d records in %d lines" % (records, len(lines)))
    said = " ".join(text.split())
    wanted = "record of %s BASIC comment lines" % NUMBER_WORDS.get((len(lines) - 1) // records)
    if wanted not in said:
        failures.append("the manual page does not say %r: a log has %d lines a record after its first"
                        % (wanted, (len(lines) - 1) // records))
    _, _, see_also = text.partition("\nSEE ALSO\n")
    for name in ("dosbox(1)", "gimp(1)", "inkscape(1)", "README.md"):
        if name not in see_also:
            failures.append("the manual page's SEE ALSO lacks %s" % name)
    return failures


def case_icons(context):
    """The committed icons are what the design script draws today."""
    from PIL import Image
    failures = []
    icons = os.path.join(context.options.source, "packaging", "icons")
    folder = tempfile.mkdtemp(prefix="vgamix-icons-")
    try:
        run(["/usr/bin/python3", "-B", os.path.join(icons, "make_icons.py"), folder])
        with open(os.path.join(icons, "vgamix.svg")) as one, open(os.path.join(folder, "vgamix.svg")) as other:
            if one.read() != other.read():
                failures.append("vgamix.svg is not what make_icons.py draws")
        web = [(os.path.join("web", "vgamix-%d.png" % size), size) for size in (192, 512)]
        web.append((os.path.join("web", "vgamix-maskable-512.png"), 512))
        for name, size in [(os.path.join("hicolor", "%dx%d" % (size, size), "vgamix.png"), size)
                           for size in ICON_SIZES] + web:
            with Image.open(os.path.join(icons, name)) as committed, Image.open(os.path.join(folder, name)) as drawn:
                if committed.size != (size, size) or committed.convert("RGBA").tobytes() != \
                        drawn.convert("RGBA").tobytes():
                    failures.append("%s is not what make_icons.py draws" % name)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    return failures


# ---------------------------------------------------------------------------------
# Two release builds


def source_files(source):
    listed = run(["git", "-C", source, "ls-files", "-z", "--cached", "--others", "--exclude-standard"]).stdout
    return [name for name in listed.split("\0") if name and os.path.lexists(os.path.join(source, name))]


def copy_tree(source, target, epoch):
    """The working tree as the one commit of a checkout of its own, made the same way
    each time, so that `git archive` gives the same source archive in each copy."""
    for name in source_files(source):
        destination = os.path.join(target, name)
        os.makedirs(os.path.dirname(destination), exist_ok=True)
        shutil.copy2(os.path.join(source, name), destination, follow_symlinks=False)
    identity = {"GIT_AUTHOR_NAME": "vgamix", "GIT_AUTHOR_EMAIL": "vgamix@example.org",
                "GIT_AUTHOR_DATE": "@%s +0000" % epoch, "GIT_COMMITTER_NAME": "vgamix",
                "GIT_COMMITTER_EMAIL": "vgamix@example.org", "GIT_COMMITTER_DATE": "@%s +0000" % epoch}
    env = dict(os.environ, **identity)
    for command in (["init", "-q", "-b", "release"], ["add", "-A"],
                    ["-c", "commit.gpgsign=false", "commit", "-q", "--no-verify", "-m", "release"]):
        run(["git", "-C", target] + command, env=env)


def case_release_builds(context):
    """The fixture: `make release` from copies of the working tree in two folders."""
    source = context.options.source
    epoch = run(["git", "-C", source, "log", "-1", "--format=%ct"]).stdout.strip()
    shutil.rmtree(context.work, ignore_errors=True)
    os.makedirs(context.work)
    with open(os.path.join(context.work, "SOURCE_DATE_EPOCH"), "w") as file:
        file.write(epoch + "\n")
    # Folders of other depths, another umask and time zone, a later start.
    builds = [(context.first_tree, 0o022, "UTC"), (context.second_tree, 0o077, "America/Los_Angeles")]
    for number, (tree, umask, zone) in enumerate(builds):
        if number:
            time.sleep(2.1)  # past the two-second steps of zip's time stamps
        os.makedirs(tree)
        copy_tree(source, tree, epoch)
        env = dict(os.environ, SOURCE_DATE_EPOCH=epoch, TZ=zone, LC_ALL="C")
        for variable in ("MAKEFLAGS", "MFLAGS", "MAKELEVEL"):
            env.pop(variable, None)
        previous = os.umask(umask)
        try:
            # A share of the processors (the PROCESSORS of this ctest case), so that the
            # DOSBox and window tests beside it keep their pace.
            run(["make", "-C", tree, "release", "JOBS=%d" % BUILD_JOBS], env=env, timeout=1200)
        finally:
            os.umask(previous)
    return []


def archive_members(path):
    """Each member's name and bytes, for naming what differs between two archives."""
    if path.endswith(".zip"):
        with zipfile.ZipFile(path) as archive:
            return {info.filename: (archive.read(info), info.date_time, info.external_attr, info.extra)
                    for info in archive.infolist()}
    if path.endswith(".deb"):
        folder = tempfile.mkdtemp(prefix="vgamix-deb-")
        try:
            run(["dpkg-deb", "-R", path, folder])
            members = {}
            for base, _folders, files in os.walk(folder):
                for name in files:
                    full = os.path.join(base, name)
                    with open(full, "rb") as file:
                        members[os.path.relpath(full, folder)] = (file.read(), os.stat(full).st_mode)
            listing = run(["dpkg-deb", "-c", path]).stdout
            members["(listing)"] = listing
            return members
        finally:
            shutil.rmtree(folder, ignore_errors=True)
    if path.endswith(".tar.gz"):
        with tarfile.open(path) as archive:
            return {member.name: (archive.extractfile(member).read() if member.isfile() else None, member.mode,
                                  member.mtime, member.uid, member.gid) for member in archive.getmembers()}
    return {}


def expected_release_names(context):
    return sorted([context.deb_name, "SHA256SUMS", "vgamix-%s.tar.gz" % context.version] +
                  ["vgamix-%s-%s" % (context.version, name) for name in ("dos.zip", "windows.zip", "web.tar.gz")])


def case_release_reproducible(context):
    failures = []
    first, second = context.release(context.first_tree), context.release(context.second_tree)
    names = sorted(os.listdir(first))
    if names != expected_release_names(context):
        failures.append("build/release holds %s, expected %s" % (names, expected_release_names(context)))
    if sorted(os.listdir(second)) != names:
        failures.append("the second build holds %s, the first %s" % (sorted(os.listdir(second)), names))
    for name in names:
        a, b = os.path.join(first, name), os.path.join(second, name)
        if not os.path.exists(b):
            continue
        with open(a, "rb") as one, open(b, "rb") as other:
            if one.read() == other.read():
                continue
        differing = [member for member, value in archive_members(a).items()
                     if archive_members(b).get(member) != value]
        failures.append("%s differs between the two builds%s" % (
            name, (" (in %s)" % ", ".join(sorted(differing)[:8])) if differing else ""))
    # SHA256SUMS names every archive, and the sums are right.
    sums = os.path.join(first, "SHA256SUMS")
    if os.path.exists(sums):
        with open(sums) as file:
            listed = sorted(line.split()[1] for line in file if line.strip())
        if listed != [name for name in names if name != "SHA256SUMS"]:
            failures.append("SHA256SUMS lists %s" % listed)
        check = run(["sha256sum", "--check", "--strict", "SHA256SUMS"], cwd=first, check=False)
        if check.returncode != 0:
            failures.append("sha256sum --check: " + check.stdout + check.stderr)
    return failures


# ---------------------------------------------------------------------------------
# The Debian package


def case_package_contents(context):
    """File list, owners, modes and times; control fields; dependencies that this
    machine satisfies; the copyright file; the icons' sizes."""
    failures = []
    deb = context.deb()
    epoch = context.epoch()
    files = []
    for line in run(["dpkg-deb", "--contents", deb]).stdout.splitlines():
        mode, owner, _size, day, clock, name = line.split(None, 5)
        name = name[2:] if name.startswith("./") else name
        if owner != "root/root":
            failures.append("%s is owned by %s" % (name, owner))
        stamp = int(time.mktime(time.strptime(day + " " + clock, "%Y-%m-%d %H:%M")))
        if mode.startswith("d"):
            if mode != "drwxr-xr-x":
                failures.append("folder %s has mode %s" % (name, mode))
            continue
        files.append(name)
        want_mode = "-rwxr-xr-x" if name == "usr/bin/vgamix" else "-rw-r--r--"
        if mode != want_mode:
            failures.append("%s has mode %s, expected %s" % (name, mode, want_mode))
        if abs(stamp - epoch) >= 60:
            failures.append("%s is dated %s %s, not at the commit's time" % (name, day, clock))
    if sorted(files) != PACKAGE_FILES:
        failures.append("the package holds %s; missing %s, extra %s" % (
            len(files), sorted(set(PACKAGE_FILES) - set(files)), sorted(set(files) - set(PACKAGE_FILES))))

    fields = {}
    for field in ("Package", "Version", "Architecture", "Section", "Priority", "Maintainer", "Depends",
                  "Description", "Homepage", "Installed-Size"):
        fields[field] = run(["dpkg-deb", "--field", deb, field]).stdout.strip()
    for field, want in (("Package", "vgamix"), ("Version", context.version), ("Architecture", "amd64"),
                        ("Section", "graphics"), ("Priority", "optional")):
        if fields[field] != want:
            failures.append("%s is %r, expected %r" % (field, fields[field], want))
    for field in ("Maintainer", "Description", "Homepage", "Installed-Size"):
        if not fields[field]:
            failures.append("no %s field" % field)
    depends = [part.strip() for part in fields["Depends"].split(",")]
    names = [part.split()[0] for part in depends if part]
    for needed in ("libc6", "libsdl2-2.0-0"):
        if needed not in names:
            failures.append("Depends %r lacks %s" % (fields["Depends"], needed))
    for part in depends:
        name, _, relation = part.partition(" ")
        installed = run(["dpkg-query", "-W", "-f", "${Version}", name], check=False)
        if installed.returncode != 0:
            failures.append("Depends names %s, which is not installed where the program was built" % name)
        elif relation:
            operator, version = relation.strip("()").split()
            if subprocess.run(["dpkg", "--compare-versions", installed.stdout, operator.replace(">=", "ge"),
                               version]).returncode != 0:
                failures.append("Depends %s, but %s is installed" % (part, installed.stdout))

    root = context.unpacked()
    with open(os.path.join(root, "usr/share/doc/vgamix/copyright")) as file:
        copyright_text = file.read()
    for needed in ("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/",
                   "License: GPL-2", "/usr/share/common-licenses/GPL-2", "console-data", "default8x16"):
        if needed not in copyright_text:
            failures.append("the copyright file lacks %r" % needed)
    with gzip.open(os.path.join(root, "usr/share/doc/vgamix/changelog.gz"), "rt") as file:
        first_line = file.readline()
    if not first_line.startswith("vgamix (%s) " % context.version):
        failures.append("the changelog starts %r" % first_line)
    from PIL import Image
    for size in ICON_SIZES:
        with Image.open(os.path.join(root, "usr/share/icons/hicolor/%dx%d/apps/vgamix.png" % (size, size))) as icon:
            if icon.size != (size, size):
                failures.append("the %d-pixel icon is %s" % (size, icon.size))
    return failures


def case_package_install(context):
    """dpkg installs the package into a scratch root; the program runs from there;
    purging it leaves none of its files."""
    failures = []
    root = tempfile.mkdtemp(prefix="vgamix-root-")
    try:
        for folder in ("var/lib/dpkg/info", "var/lib/dpkg/updates"):
            os.makedirs(os.path.join(root, folder))
        open(os.path.join(root, "var/lib/dpkg/status"), "w").close()
        dpkg = ["dpkg", "--root=" + root, "--force-not-root", "--log=/dev/null"]
        # The libraries live in the real system, not in the scratch root.
        run(dpkg + ["--force-depends", "--install", context.deb()])
        program = os.path.join(root, "usr/bin/vgamix")
        result = run([program, "--version"], check=False, timeout=10)
        if result.returncode != 0 or not result.stdout.startswith("vgamix %s\n" % context.version):
            failures.append("the installed vgamix --version gave %d: %r %r" % (
                result.returncode, result.stdout, result.stderr))
        listed = run(dpkg + ["--listfiles", "vgamix"]).stdout.split()
        if not all(os.path.exists(os.path.join(root, name.lstrip("/"))) for name in listed):
            failures.append("dpkg lists files that are not in the root")
        run(dpkg + ["--purge", "vgamix"])
        left = [os.path.relpath(os.path.join(base, name), root)
                for base, _folders, names in os.walk(root) for name in names]
        left = [name for name in left if not name.startswith("var/lib/dpkg/")]
        if left:
            failures.append("purging left %s" % left)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    return failures


def case_lintian(context):
    result = run(["lintian", "--fail-on", "error", "--display-info", "--no-tag-display-limit", context.deb()],
                 check=False, timeout=600)
    report = [line for line in result.stdout.splitlines() if line[:2] in ("E:", "W:", "I:")]
    for line in report:
        print(line)
    errors = [line for line in report if line.startswith("E:")]
    if result.returncode != 0 or errors:
        return ["lintian (%d): %s" % (result.returncode, "; ".join(errors) or result.stderr.strip())]
    return []


def case_desktop_entry(context):
    path = os.path.join(context.unpacked(), "usr/share/applications/vgamix.desktop")
    result = run(["desktop-file-validate", path], check=False)
    if result.returncode != 0 or result.stdout.strip() or result.stderr.strip():
        return ["desktop-file-validate: " + (result.stdout + result.stderr).strip()]
    with open(path) as file:
        entry = file.read()
    if "\nExec=vgamix\n" not in entry or "\nIcon=vgamix\n" not in entry:
        return ["the desktop entry does not start vgamix with its icon"]
    return []


def case_appstream(context):
    root = context.unpacked()
    path = os.path.join(root, "usr/share/metainfo/vgamix.metainfo.xml")
    result = run(["appstreamcli", "validate", "--no-net", "--pedantic", path], check=False)
    failures = []
    if result.returncode != 0:
        failures.append("appstreamcli validate: " + (result.stdout + result.stderr).strip())
    with open(path) as file:
        text = file.read()
    if '<release version="%s"' % context.version not in text:
        failures.append("the AppStream release is not %s" % context.version)
    if "<screenshot" not in text or '<launchable type="desktop-id">vgamix.desktop</launchable>' not in text:
        failures.append("the AppStream description lacks the screenshot or the launchable")
    return failures


def case_man_page(context):
    path = os.path.join(context.unpacked(), "usr/share/man/man1/vgamix.1.gz")
    with gzip.open(path, "rb") as file:
        source = file.read()
    result = subprocess.run(["groff", "-man", "-ww", "-z"], input=source, capture_output=True, timeout=60)
    failures = []
    if result.returncode != 0 or result.stderr:
        failures.append("groff -man -ww -z: %r" % result.stderr.decode(errors="replace"))
    text = subprocess.run(["groff", "-man", "-Tutf8", "-P-cbou"], input=source, capture_output=True,
                          timeout=60).stdout.decode(errors="replace")
    for needed in ("NAME", "SYNOPSIS", "DESCRIPTION", "KEYS", "FILES", "EXIT STATUS", "DOS", "COPYRIGHT",
                   "COLORS.TXT", "COLORS.BAK", "/usr/share/vgamix/VGAMIX.COM", "vgamix " + context.version,
                   "General Public License, version 2"):
        if needed not in text:
            failures.append("the manual page lacks %r" % needed)
    return failures


# ---------------------------------------------------------------------------------
# The DOS archive


def licence_text(crlf):
    with open(LICENCE, "rb") as file:
        text = file.read()
    return text.replace(b"\n", b"\r\n") if crlf else text


def crlf_complaint(data):
    if not data.endswith(b"\r\n") or data.count(b"\n") != data.count(b"\r\n") or \
            data.count(b"\r") != data.count(b"\r\n"):
        return "does not end every line with CR LF"
    return None


def names_source(text, context):
    """A read-me names this version's source archive and where it is."""
    return ("vgamix-%s.tar.gz" % context.version) in text and "https://" in text


def zip_contents(path, context, wanted, failures):
    """The members' bytes of a release zip, its names, times and modes checked."""
    epoch = time.gmtime(context.epoch())
    label = os.path.basename(path)
    with zipfile.ZipFile(path) as archive:
        infos = archive.infolist()
        names = [info.filename for info in infos]
        if names != wanted:
            failures.append("%s holds %s in that order, expected %s" % (label, names, wanted))
        for info in infos:
            if info.date_time[:5] != tuple(epoch[:5]):
                failures.append("%s: %s is dated %s, not at the commit's time in UTC" % (
                    label, info.filename, info.date_time))
            if info.extra:
                failures.append("%s: %s carries extra fields (owners, times): zip without -X" % (label, info.filename))
            if (info.external_attr >> 16) & 0o777 != 0o644:
                failures.append("%s: %s has mode %o" % (label, info.filename, (info.external_attr >> 16) & 0o777))
        return {name: archive.read(name) for name in names}


def case_dos_zip(context):
    """A FreeDOS package: APPINFO/VGAMIX.LSM, BIN/VGAMIX.COM and DOC/VGAMIX/ with the
    read-me and the GPL, 8.3 names, text in code page 437 with CR LF."""
    failures = []
    path = os.path.join(context.release(), "vgamix-%s-dos.zip" % context.version)
    contents = zip_contents(path, context, DOS_ZIP_FILES, failures)
    for name in contents:
        for part in name.split("/"):
            stem, _, extension = part.partition(".")
            if not (1 <= len(stem) <= 8 and len(extension) <= 3 and "." not in extension and part == part.upper()
                    and all(character.isalnum() or character in "_-" for character in stem + extension)):
                failures.append("%s is no 8.3 name in upper case" % name)
    readme_name, lsm_name = "DOC/VGAMIX/VGAMIX.TXT", "APPINFO/VGAMIX.LSM"
    for name in (readme_name, lsm_name, "DOC/VGAMIX/COPYING"):
        complaint = crlf_complaint(contents.get(name, b""))
        if complaint:
            failures.append("%s %s" % (name, complaint))
    if contents.get("DOC/VGAMIX/COPYING") != licence_text(crlf=True):
        failures.append("DOC/VGAMIX/COPYING is not %s with CR LF" % LICENCE)
    readme = contents.get(readme_name, b"")
    if not readme.startswith(("vgamix %s for DOS\r\n" % context.version).encode()):
        failures.append("VGAMIX.TXT does not start with its title")
    if "═".encode("cp437") not in readme:
        failures.append("VGAMIX.TXT is not in code page 437")
    text = readme.decode("cp437")
    if not names_source(text, context) or "DOC\\VGAMIX\\COPYING" not in text or "BIN\\VGAMIX.COM" not in text \
            or "BIN\\VGACONV.COM" not in text or "BIN\\VGAEXP.COM" not in text:
        failures.append("VGAMIX.TXT does not name the source archive, the licence's file and the layout")
    lsm = contents.get(lsm_name, b"").decode("cp437").split("\r\n")
    if lsm[:1] != ["Begin3"] or lsm[-2:] != ["End", ""]:
        failures.append("VGAMIX.LSM is not one Begin3 ... End record")
    fields = {}
    for line in lsm[1:-2]:
        field, colon, value = line.partition(":")
        if not colon or field not in LSM_FIELDS or not value.startswith(" ") or not value.strip():
            failures.append("VGAMIX.LSM has a line that is no field: %r" % line)
        fields[field] = value.strip()
    for field in ("Title", "Version", "Entered-date", "Description", "Primary-site", "Platforms",
                  "Copying-policy"):
        if not fields.get(field):
            failures.append("VGAMIX.LSM has no %s" % field)
    if fields.get("Version") != context.version:
        failures.append("VGAMIX.LSM names version %r" % fields.get("Version"))
    try:
        time.strptime(fields.get("Entered-date", ""), "%Y-%m-%d")
    except ValueError:
        failures.append("VGAMIX.LSM's Entered-date %r is not YYYY-MM-DD" % fields.get("Entered-date"))
    if "GPL" not in fields.get("Copying-policy", ""):
        failures.append("VGAMIX.LSM's Copying-policy does not name the GPL")
    for program in ("VGAMIX.COM", "VGACONV.COM", "VGAEXP.COM"):
        with open(os.path.join(context.unpacked(), "usr/share/vgamix", program), "rb") as file:
            if contents.get("BIN/" + program) != file.read():
                failures.append("the zip's %s is not the package's" % program)
    return failures


# ---------------------------------------------------------------------------------
# The Windows, web and source archives


def case_windows_zip(context):
    """vgamix.exe, its read-me and the GPL, the text files with CR LF."""
    failures = []
    path = os.path.join(context.release(), "vgamix-%s-windows.zip" % context.version)
    contents = zip_contents(path, context, WINDOWS_ZIP_FILES, failures)
    for name in ("README.TXT", "COPYING.TXT"):
        complaint = crlf_complaint(contents.get(name, b""))
        if complaint:
            failures.append("%s %s" % (name, complaint))
    if contents.get("COPYING.TXT") != licence_text(crlf=True):
        failures.append("COPYING.TXT is not %s with CR LF" % LICENCE)
    readme = contents.get("README.TXT", b"").decode("cp437")
    if not readme.startswith("vgamix %s for Windows\r\n" % context.version) or not names_source(readme, context) \
            or "COPYING.TXT" not in readme:
        failures.append("README.TXT does not give its title, the source archive and the licence's file")
    if not contents.get("vgamix.exe", b"").startswith(b"MZ"):
        failures.append("vgamix.exe is not a Windows program")
    return failures


def tar_members(path, context, top, failures):
    """The files of a release tarball below `top`, by their names below it."""
    label = os.path.basename(path)
    with tarfile.open(path) as archive:
        members = archive.getmembers()
        files = {member.name[len(top):]: archive.extractfile(member).read()
                 for member in members if member.isfile() and member.name.startswith(top)}
    if len(files) != len([member for member in members if member.isfile()]):
        failures.append("%s has files outside %s" % (label, top))
    if any(member.uid or member.gid or member.mtime != context.epoch() for member in members):
        failures.append("%s: the entries are not root's at the commit's time" % label)
    return files


def case_web_archive(context):
    """The site in site/, apart from the read-me and the GPL, which are not served."""
    failures = []
    path = os.path.join(context.release(), "vgamix-%s-web.tar.gz" % context.version)
    files = tar_members(path, context, "vgamix-%s-web/" % context.version, failures)
    outside = sorted(name for name in files if not name.startswith("site/"))
    if outside != ["COPYING", "README"]:
        failures.append("beside site/ the web archive holds %s, expected COPYING and README" % outside)
    for needed in ("index.html", "vgamix.js", "vgamix.wasm", "sw.js", "vgamix.webmanifest", "vgamix-16.png",
                   "vgamix-32.png", "vgamix-192.png", "vgamix-512.png", "vgamix-maskable-512.png"):
        if "site/" + needed not in files:
            failures.append("the web archive's site/ has no %s" % needed)
    if files.get("COPYING") != licence_text(crlf=False):
        failures.append("the web archive's COPYING is not %s" % LICENCE)
    readme = files.get("README", b"").decode()
    for needed in ("application/wasm", "https", "site/"):
        if needed not in readme:
            failures.append("the web archive's README does not mention %r" % needed)
    if not names_source(readme, context):
        failures.append("the web archive's README does not name the source archive")
    return failures


def case_source_archive(context):
    """git archive of the commit: every file of the checkout and nothing else, below
    vgamix-<version>/, at the commit's time."""
    failures = []
    path = os.path.join(context.release(), "vgamix-%s.tar.gz" % context.version)
    with open(path, "rb") as file:
        if file.read(4)[3] & 0x08:  # FNAME: gzip kept a file name, and with it a time
            failures.append("the source archive was compressed without gzip -n")
    files = tar_members(path, context, "vgamix-%s/" % context.version, failures)
    tree = context.first_tree
    committed = sorted(name for name in run(["git", "-C", tree, "ls-files", "-z"]).stdout.split("\0") if name)
    if sorted(files) != committed:
        failures.append("the source archive holds %d files, the commit %d: missing %s, extra %s" % (
            len(files), len(committed), sorted(set(committed) - set(files))[:8],
            sorted(set(files) - set(committed))[:8]))
    for name in ("CMakeLists.txt", "scripts/release.sh", "packaging/icons/make_icons.py"):
        with open(os.path.join(tree, name), "rb") as file:
            if files.get(name) != file.read():
                failures.append("the source archive's %s is not the tree's" % name)
    return failures


# ---------------------------------------------------------------------------------
# make install and make uninstall


def installed_files(root):
    return sorted(os.path.relpath(os.path.join(base, name), root)
                  for base, _folders, names in os.walk(root) for name in names)


def case_install_uninstall(context):
    """make install with DESTDIR, with the default prefix and with another one; make
    uninstall removes exactly those files and leaves another program's alone."""
    failures = []
    tree = context.first_tree
    scratch = tempfile.mkdtemp(prefix="vgamix-install-")
    env = dict(os.environ)
    env.pop("MAKEFLAGS", None)
    try:
        for prefix in (None, "/opt/vgamix"):
            destdir = os.path.join(scratch, "default" if prefix is None else "opt")
            shown_prefix = prefix or "/usr/local"
            base = destdir + shown_prefix
            other = os.path.join(base, "share/applications/other.desktop")
            os.makedirs(os.path.dirname(other))
            with open(other, "w") as file:
                file.write("someone else's\n")
            arguments = ["make", "-C", tree, "install", "DESTDIR=" + destdir]
            if prefix:
                arguments.append("PREFIX=" + prefix)
            run(arguments, env=env, timeout=600)
            got = [name for name in installed_files(destdir) if name != os.path.relpath(other, destdir)]
            want = sorted(os.path.join(shown_prefix, name).lstrip("/") for name in INSTALLED_FILES)
            if got != want:
                failures.append("make install (prefix %s) put %s; missing %s" % (
                    shown_prefix, sorted(set(got) - set(want)), sorted(set(want) - set(got))))
            if not os.access(os.path.join(base, "bin/vgamix"), os.X_OK):
                failures.append("bin/vgamix is not executable")
            with open(os.path.join(base, "share/man/man1/vgamix.1")) as file:
                if shown_prefix + "/share/vgamix/VGAMIX.COM" not in file.read():
                    failures.append("the manual page does not give VGAMIX.COM below %s" % shown_prefix)
            result = run([os.path.join(base, "bin/vgamix"), "--version"], check=False, timeout=10)
            if not result.stdout.startswith("vgamix %s\n" % context.version):
                failures.append("the installed vgamix --version printed %r" % result.stdout)
            run(["make", "-C", tree, "uninstall"], env=env)
            left = installed_files(destdir)
            if left != [os.path.relpath(other, destdir)]:
                failures.append("make uninstall (prefix %s) left %s" % (shown_prefix, left))
            for own in ("share/vgamix", "share/doc/vgamix"):
                if os.path.exists(os.path.join(base, own)):
                    failures.append("make uninstall left the folder %s" % own)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return failures


CASES = Cases()
for name, (function, needs_builds) in {
    "command_line": (case_command_line, False),
    "icons": (case_icons, False),
    "manual_facts": (case_manual_facts, False),
    "release_builds": (case_release_builds, False),
    "release_reproducible": (case_release_reproducible, True),
    "package_contents": (case_package_contents, True),
    "package_install": (case_package_install, True),
    "lintian": (case_lintian, True),
    "desktop_entry": (case_desktop_entry, True),
    "appstream": (case_appstream, True),
    "man_page": (case_man_page, True),
    "dos_zip": (case_dos_zip, True),
    "windows_zip": (case_windows_zip, True),
    "web_archive": (case_web_archive, True),
    "source_archive": (case_source_archive, True),
    "install_uninstall": (case_install_uninstall, True),
}.items():
    def case(context, function=function, needs_builds=needs_builds):
        if needs_builds and not os.path.exists(context.deb()):
            raise Failure("the release builds are missing (the release_builds fixture failed)")
        return function(context)
    CASES[name] = case


def add_arguments(parser):
    for option in ("--source", "--version", "--vgamix"):
        parser.add_argument(option, required=True)


if __name__ == "__main__":
    # release_builds is the fixture, registered by hand.
    sys.exit(run_main(CASES, add_arguments, lambda options, name: Context(options),
                      listed=[name for name in CASES if name != "release_builds"]))
