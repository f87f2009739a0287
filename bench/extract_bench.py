"""Extraction speed and peak memory of diskmenu-cmd per archive method,
against the program users know for that format, in the same run.

Large archives are made at run time from the mixed sample files (zip -9,
jlha, arc); the old methods no Debian archiver makes are read in place from
the corpus of DOS-made archives. Each comparison checks first that both
programs extract the same files with the same contents, so a speed figure
never stands for a wrong extraction.
"""

import glob
import hashlib
import os
import re
import resource
import shutil
import statistics
import subprocess
import time

import peak_memory
import sample_data


class Own(list):
    """A peer's argv that names its own archive (the joined copy of a set
    of volumes): the case's archive is not put after it."""


def _peer_name(peer):
    """A peer as the table names it: its program, and whether it reads the
    joined copy."""
    return peer[0] + (" (joined copy)" if isinstance(peer, Own) else "")


class Case:
    def __init__(self, key, method, archive, ours, peers, runs, note=""):
        self.key = key            # a short name the summary of targets uses
        self.method = method      # the label in the table
        self.archive = archive    # host path of the archive
        self.ours = ours          # the DOS command line for diskmenu-cmd
        # argv of each program that reads the method, archive last (those
        # installed); the fastest of them is the one compared against.
        self.peers = peers
        self.theirs = peers[0]
        self.runs = runs
        self.note = note


def _tree(folder):
    """{upper-case relative path: (size, sha1)} of every file below folder."""
    result = {}
    for root, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(root, name)
            digest = hashlib.sha1()
            with open(path, "rb") as f:
                while chunk := f.read(1 << 20):
                    digest.update(chunk)
            digest = digest.hexdigest()
            key = os.path.relpath(path, folder).upper()
            result[key] = (os.path.getsize(path), digest)
    return result


def _fresh(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.mkdir(folder)


def _limit_argv(tree, destination):
    """The limit of any extractor: a copy of the unpacked tree (already in
    the page cache) made durable by one flush of its file system."""
    return ["sh", "-c", 'cp -r "$1" "$2" && sync -f "$2"', "limit", tree, destination]


def _children_cpu():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def _run(argv, cwd, env):
    """(wall seconds, exit status, CPU seconds) of one run."""
    cpu = _children_cpu()
    start = time.perf_counter()
    done = subprocess.run(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start, done.returncode, _children_cpu() - cpu


class ExtractBench:
    def __init__(self, build_dir, corpus_dir, work_dir, log):
        self.cmd = os.path.join(build_dir, "src", "app", "diskmenu-cmd")
        # The tests' writer of the formats no Debian tool writes (ZOO, RAR 4).
        self.sample_archive = os.path.join(build_dir, "src", "test_support", "sample_archive")
        self.noise_names = []
        self.corpus = corpus_dir
        self.work = work_dir
        self.log = log
        self.scratch = os.path.join(work_dir, "scratch")
        base = {k: v for k, v in os.environ.items() if not k.startswith("DISKMENU_")}
        self.base_env = base

    def _ours(self, case):
        env = dict(self.base_env)
        env.update({"DISKMENU_DRIVE_X": os.path.dirname(case.archive),
                    "DISKMENU_DRIVE_D": self.scratch,
                    "DISKMENU_DIR_D": "\\", "DISKMENU_CURRENT": "D"})
        return [self.cmd, "/C", case.ours], env

    def _theirs(self, case, peer=None):
        argv = peer or case.theirs
        return (list(argv) if isinstance(argv, Own) else argv + [case.archive]), self.base_env

    def cases(self):
        """Makes the archives; returns (cases, skipped lines)."""
        cases, skipped = [], []
        data = os.path.join(self.work, "data")
        made = os.path.join(self.work, "archives")
        os.makedirs(data, exist_ok=True)
        os.makedirs(made, exist_ok=True)
        self.log("making about 20 MB of mixed sample files")
        names = sample_data.write_mixed_files(data)
        arc_names = ["TEXT01.TXT", "TEXT02.TXT", "TEXT03.TXT", "DATA01.DAT", "PICT01.BMP"]

        def tool(name):
            return shutil.which(name) is not None

        def corpus(path):
            full = os.path.join(self.corpus, path)
            return full if os.path.isfile(full) else None

        def make(archive, argv):
            self.log("making " + os.path.basename(archive))
            subprocess.run(argv, cwd=data, check=True, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            return archive

        def add(key, method, archive, ours, theirs, runs, note=""):
            # theirs: one argv, or a list of them (every peer that reads it).
            peers = theirs if isinstance(theirs[0], list) else [theirs]
            installed = [peer for peer in peers if tool(peer[0])]
            if not installed:
                skipped.append(f"{method}: skipped, {peers[0][0]} is not installed")
            elif archive is None:
                skipped.append(f"{method}: skipped, the corpus file is missing")
            else:
                cases.append(Case(key, method, archive, ours, installed, runs, note))

        unzip = ["unzip", "-o", "-qq"]
        lhasa = ["lhasa", "xfq"]
        bsdtar = ["bsdtar", "-xf"]
        sevenzip = ["7zz", "x", "-y", "-bso0", "-bsp0"]
        unar = ["unar", "-q", "-f", "-D", "-o", "."]
        if tool("zip"):
            add("deflate", "ZIP deflate (zip -9)", make(os.path.join(made, "BIG.ZIP"),
                                                        ["zip", "-9", "-q", "-j", os.path.join(made, "BIG.ZIP")] + names),
                "PKUNZIP X:\\BIG.ZIP", [unzip, bsdtar], 5)
            small = os.path.join(self.work, "small")
            os.makedirs(small, exist_ok=True)
            small_names = sample_data.write_small_files(small)
            self.log("making SMALL300.ZIP")
            subprocess.run(["zip", "-9", "-q", "-j", os.path.join(made, "SMALL300.ZIP")]
                           + small_names, cwd=small, check=True, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            add("small300", "ZIP 300 small members (zip -9)", os.path.join(made, "SMALL300.ZIP"),
                "PKUNZIP X:\\SMALL300.ZIP", unzip, 11, "300 text files of 0.3-6 KB")
            self.log("making about 48 MB of incompressible files for a 60 MB archive")
            noise = sample_data.write_noise(data, 48_000_000)
            self.noise_names = noise
            add("big60", "ZIP 60 MB archive (zip -1)",
                make(os.path.join(made, "BIG60.ZIP"),
                     ["zip", "-1", "-q", "-j", os.path.join(made, "BIG60.ZIP")] + names + noise),
                "PKUNZIP X:\\BIG60.ZIP", [unzip, bsdtar], 3, "the mixed files and 48 MB of noise")
            if tool("7zz"):
                for key, word in (("deflate64", "Deflate64"), ("bzip2", "BZip2"), ("lzma", "LZMA")):
                    archive = os.path.join(made, f"{word.upper()}.ZIP")
                    add(key, f"ZIP {word} (7zz a -tzip)",
                        make(archive, ["7zz", "a", "-bso0", "-tzip", f"-mm={word}", archive] + names),
                        f"PKUNZIP X:\\{word.upper()}.ZIP", [sevenzip, bsdtar, unzip], 3)
        else:
            skipped.append("ZIP deflate, 300 small members, 60 MB archive: skipped, zip is not installed")
        add("shrink", "ZIP shrink", corpus("zip/PKZ80A1.ZIP"), "PKUNZIP X:\\PKZ80A1.ZIP", unzip, 9,
            "DOS-made, read in place")
        self.log("making ZEROS.ZIP, a 200 MB member shrunk")
        add("shrink200", "ZIP shrink, one 200 MB member",
            sample_data.write_shrunk_zip(os.path.join(made, "ZEROS.ZIP")),
            "PKUNZIP X:\\ZEROS.ZIP", unzip, 3, "200 MB of zeros shrunk into 84 KB")
        add("implode", "ZIP implode", corpus("zip/PKZ110EI.ZIP"), "PKUNZIP X:\\PKZ110EI.ZIP", unzip, 9,
            "DOS-made, read in place")
        if tool("jlha"):
            for key, option in (("lh5", "ao5"), ("lh6", "ao6"), ("lh7", "ao7")):
                archive = os.path.join(made, f"BIG{key[-1]}.LZH")
                add(key, f"LZH -{key}- (jlha {option})", make(archive, ["jlha", option, archive] + names),
                    f"LHA x X:\\BIG{key[-1]}.LZH", [bsdtar, lhasa, sevenzip], 5)
        else:
            skipped.append("LZH -lh5-: skipped, jlha is not installed")
        add("lh1", "LZH -lh1-", corpus("lzh/lharc113/long.lzh"), "LHA x X:\\LONG.LZH", [lhasa, bsdtar], 9,
            "DOS-made, read in place")
        add("lz5", "LZH -lz5-", corpus("lzh/larc333/long.lzs"), "LHA x X:\\LONG.LZS", [lhasa, bsdtar], 9,
            "DOS-made, read in place")
        if tool("arc"):
            add("arc8", "ARC 8 crunch (arc a)", make(os.path.join(made, "MID8.ARC"),
                                                     ["arc", "a", os.path.join(made, "MID8.ARC")] + arc_names),
                "ARCE X:\\MID8.ARC", ["nomarch"], 7)
            add("arc9", "ARC 9 squash (arc aq)", make(os.path.join(made, "MID9.ARC"),
                                                      ["arc", "aq", os.path.join(made, "MID9.ARC")] + arc_names),
                "ARCE X:\\MID9.ARC", ["nomarch"], 7)
        else:
            skipped.append("ARC 8/9: skipped, arc is not installed")
        if tool("arj"):
            for method in ("1", "4"):
                archive = os.path.join(made, f"M{method}.ARJ")
                add(f"arj{method}", f"ARJ method {method} (arj a -m{method})",
                    make(archive, ["arj", "a", f"-m{method}", "-y", archive] + names),
                    f"ARJ x X:\\M{method}.ARJ", [sevenzip, ["arj", "x", "-y"], unar], 3)
        # Today's repacks, read through libarchive, against the programs
        # that read them.
        if tool("7zz"):
            archive = os.path.join(made, "BIG.7Z")
            add("7z", "7z LZMA2 (7zz a)", make(archive, ["7zz", "a", "-bso0", archive] + names),
                "7Z x X:\\BIG.7Z", [sevenzip, bsdtar, unar], 3)
        if tool("tar"):
            archive = os.path.join(made, "BIG.TGZ")
            add("tgz", "tar.gz (tar czf)", make(archive, ["tar", "czf", archive] + names),
                "TAR x X:\\BIG.TGZ", [["tar", "xzf"], bsdtar], 3)
        if tool("gcab"):
            archive = os.path.join(made, "BIG.CAB")
            add("cab", "CAB MSZIP (gcab -cz)", make(archive, ["gcab", "-c", "-z", archive] + names),
                "EXTRACT X:\\BIG.CAB", [bsdtar, sevenzip, ["gcab", "-x"]], 3)
        # Sets of volumes, against the reference tool on the set and on the
        # joined copy (one archive of the same files).
        if tool("arj"):
            volumes = os.path.join(made, "ARJVOL")
            os.makedirs(volumes, exist_ok=True)
            make(os.path.join(volumes, "SET.ARJ"),
                 ["arj", "a", "-m1", "-v1440K", "-y", os.path.join(volumes, "SET.ARJ")] + names)
            joined = make(os.path.join(made, "JOINED.ARJ"),
                          ["arj", "a", "-m1", "-y", os.path.join(made, "JOINED.ARJ")] + names)
            count = len(os.listdir(volumes))
            add("arjvol", "ARJ multi-volume (arj a -v1440K)", os.path.join(volumes, "SET.ARJ"),
                "ARJ x X:\\SET.ARJ", [["arj", "x", "-v", "-y"], Own(["arj", "x", "-y", joined])], 3,
                f"{count} volumes; peers: arj x -v of the set, arj x of the joined copy")
        if tool("zip"):
            volumes = os.path.join(made, "ZIPSPLIT")
            os.makedirs(volumes, exist_ok=True)
            make(os.path.join(volumes, "SET.ZIP"),
                 ["zip", "-q", "-j", "-s", "1m", os.path.join(volumes, "SET.ZIP")] + names)
            joined = make(os.path.join(made, "JOINEDS.ZIP"),
                          ["zip", "-q", "-s", "0", os.path.join(volumes, "SET.ZIP"),
                           "--out", os.path.join(made, "JOINEDS.ZIP")])
            count = len(os.listdir(volumes))
            add("zipsplit", "ZIP split (zip -s 1m)", os.path.join(volumes, "SET.ZIP"),
                "PKUNZIP X:\\SET.ZIP", [Own(unzip + [joined]), Own(bsdtar + [joined])], 3,
                f"{count} disks; peers: unzip and bsdtar of the joined copy (zip -s 0)")
        # The formats only the tests' writer makes: ZOO (LZW) and RAR 4
        # (stored), against the programs that read them.
        if os.path.isfile(self.sample_archive):
            # ZOO: the same bytes as one member, as unar, the only peer,
            # crashes now and then (exit 139, whatever the data) on any ZOO
            # archive with more than one LZW member. Made in a folder of its
            # own, so that the other rows' folder of files stays as it is.
            zoo_data = os.path.join(self.work, "zoodata")
            os.makedirs(zoo_data, exist_ok=True)
            with open(os.path.join(zoo_data, "MIXED.DAT"), "wb") as out:
                for name in names:
                    with open(os.path.join(data, name), "rb") as part:
                        shutil.copyfileobj(part, out)
            zoo = os.path.join(made, "BIG.ZOO")
            self.log("making BIG.ZOO")
            subprocess.run([self.sample_archive, "zoo", zoo, "MIXED.DAT"], cwd=zoo_data, check=True,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            add("zoo", "ZOO LZW (the tests' writer)", zoo, "ZOO x X:\\BIG.ZOO", [unar], 3,
                "one member holding all the mixed files")
            add("rar", "RAR 4 stored (the tests' writer)",
                make(os.path.join(made, "BIG.RAR"), [self.sample_archive, "rar",
                                                     os.path.join(made, "BIG.RAR")] + names),
                "UNRAR x X:\\BIG.RAR", [bsdtar, sevenzip, unar], 3)
        else:
            skipped.append("ZOO, RAR: skipped, the tests' sample_archive is not built")
        return cases, skipped

    def dictionary_rows(self):
        """7z LZMA2 at dictionaries of 1, 16 and 64 MiB over the same 68 MB
        (the mixed files and the noise), and one small file stored (0): the
        peak memory of ours, 7zz and bsdtar, and each beyond the dictionary,
        which every LZMA decoder allocates whole (touched as far as the data
        reaches). [] when 7zz or the noise is missing."""
        if shutil.which("7zz") is None or not self.noise_names:
            return []
        data = os.path.join(self.work, "data")
        made = os.path.join(self.work, "archives")
        rows = []
        # 0: one small file stored, no dictionary: what each program needs
        # at all.
        for mib in (0, 1, 16, 64):
            archive = os.path.join(made, f"D{mib}M.7Z")
            self.log(f"making {os.path.basename(archive)}, dictionary {mib} MiB")
            options = ["-mx=0"] if mib == 0 else ["-mx=1", "-m0=lzma2", f"-md={mib}m"]
            files = sorted(os.listdir(data))[:1] if mib == 0 else sorted(os.listdir(data))
            subprocess.run(["7zz", "a", "-bso0", "-bsp0"] + options + [archive] + files, cwd=data,
                           check=True, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            case = Case(f"dict{mib}", "", archive, f"7Z x X:\\D{mib}M.7Z", [["7zz"]], 1)
            peaks = {}
            for name, (argv, env) in (("ours", self._ours(case)),
                                      ("7zz", (["7zz", "x", "-y", "-bso0", "-bsp0", "-mmt1", archive],
                                               self.base_env)),
                                      ("bsdtar", (["bsdtar", "-xf", archive], self.base_env))):
                if shutil.which(argv[0]) is None and not os.path.isfile(argv[0]):
                    continue
                _fresh(self.scratch)
                peaks[name], _ = peak_memory.peak_kib([shutil.which(argv[0]) or argv[0]] + argv[1:],
                                                      self.scratch, env)
            shutil.rmtree(self.scratch, ignore_errors=True)
            rows.append((mib, peaks))
        return rows

    def measure(self, case):
        """One row of figures for case."""
        ours_argv, ours_env = self._ours(case)
        theirs_argv, theirs_env = self._theirs(case)
        row = {"key": case.key, "method": case.method, "note": case.note,
               "archive": os.path.basename(case.archive),
               "archive_bytes": os.path.getsize(case.archive)}

        # Both extract the same files first.
        _fresh(self.scratch)
        _, status, _ = _run(ours_argv, self.scratch, ours_env)
        ours_tree = _tree(self.scratch)
        _fresh(self.scratch)
        _, their_status, _ = _run(theirs_argv, self.scratch, theirs_env)
        theirs_tree = _tree(self.scratch)
        if not theirs_tree or ours_tree != theirs_tree:
            # Some peers keep folders where ours flattens them (or the other
            # way): compare the files by name alone then.
            flat = lambda tree: {os.path.basename(k): v for k, v in tree.items()}
            if flat(ours_tree) == flat(theirs_tree):
                theirs_tree = ours_tree
        row["status"] = status
        row["their_status"] = their_status
        row["same"] = ours_tree == theirs_tree and bool(ours_tree)
        row["output_bytes"] = sum(size for size, _ in ours_tree.values())
        row["files"] = len(ours_tree)
        # The unpacked tree, kept for the limit: cp -r of it and one sync -f.
        tree = os.path.join(self.work, "tree")
        shutil.rmtree(tree, ignore_errors=True)
        os.rename(self.scratch, tree)
        copy = os.path.join(self.work, "copy")
        limit_argv = _limit_argv(tree, copy)

        ours_runs, limit_runs = [], []
        peer_runs = [[] for _ in case.peers]
        for _ in range(case.runs):  # alternated, so all meet the same machine
            _fresh(self.scratch)
            ours_runs.append(_run(ours_argv, self.scratch, ours_env))
            for i, peer in enumerate(case.peers):
                _fresh(self.scratch)
                peer_argv, peer_env = self._theirs(case, peer)
                peer_runs[i].append(_run(peer_argv, self.scratch, peer_env))
            shutil.rmtree(copy, ignore_errors=True)
            limit_runs.append(_run(limit_argv, self.work, self.base_env))
        # The fastest peer that extracts it without an error.
        medians = [(statistics.median(run[0] for run in runs), i)
                   for i, runs in enumerate(peer_runs) if all(run[1] == 0 for run in runs)]
        fastest = min(medians)[1] if medians else 0
        theirs_runs = peer_runs[fastest]
        theirs_argv = self._theirs(case, case.peers[fastest])[0]
        row["peer"] = _peer_name(case.peers[fastest])
        row["peers"] = {_peer_name(case.peers[i]): m for m, i in medians}
        shutil.rmtree(copy, ignore_errors=True)
        shutil.rmtree(tree, ignore_errors=True)
        row["ours_s"] = statistics.median(run[0] for run in ours_runs)
        row["theirs_s"] = statistics.median(run[0] for run in theirs_runs)
        row["limit_s"] = statistics.median(run[0] for run in limit_runs)
        row["ours_cpu_s"] = statistics.median(run[2] for run in ours_runs)
        row["theirs_cpu_s"] = statistics.median(run[2] for run in theirs_runs)

        _fresh(self.scratch)
        row["ours_peak"], _ = peak_memory.peak_kib(ours_argv, self.scratch, ours_env)
        _fresh(self.scratch)
        row["theirs_peak"], _ = peak_memory.peak_kib(
            [shutil.which(theirs_argv[0])] + theirs_argv[1:], self.scratch, theirs_env)
        shutil.rmtree(self.scratch, ignore_errors=True)
        return row

    def flush_share(self, case):
        """How much of a run of ours waits in the calls that flush to the
        disk, timed by strace (which slows the run it watches, so this is a
        share, not a speed): (flush seconds, wall seconds, calls), or None
        when strace is missing. The flushes a batch hands to io_uring are
        timed as the waits for them (io_uring_enter). Only the program's main thread counts: a
        flush on the thread that flushes one batch while the next is
        written is not waited for."""
        strace = shutil.which("strace")
        if strace is None:
            return None
        ours_argv, ours_env = self._ours(case)
        log = os.path.join(self.work, "flush.trace")
        for old in glob.glob(log + ".*"):
            os.remove(old)
        _fresh(self.scratch)
        # One log per thread (-ff): the main thread's is the one that holds
        # the program's execve.
        wall, _, _ = _run([strace, "-ff", "--seccomp-bpf", "-T", "-o", log,
                           "-e", "trace=execve,fsync,fdatasync,syncfs,sync,sync_file_range,io_uring_enter"]
                          + ours_argv, self.scratch, ours_env)
        flush, calls = 0.0, 0
        for path in glob.glob(log + ".*"):
            with open(path) as f:
                lines = f.read().splitlines()
            if not any(line.startswith("execve(") for line in lines):
                continue
            for line in lines:
                seconds = re.search(r"<(\d+\.\d+)>$", line)
                if seconds and not line.startswith("execve("):
                    flush += float(seconds.group(1))
                    calls += 1
        shutil.rmtree(self.scratch, ignore_errors=True)
        return flush, wall, calls
