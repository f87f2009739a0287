"""Instructions (callgrind's Ir) of one whole `diskmenu-cmd t ARCHIVE` per
decoder, for one build or for two side by side (a build of an older commit
as --before-dir): a count, unlike a time, comes out the same on every run,
so a change of a fraction of a percent in a decoder shows.

Each case is an archive of a few MB (made at run time from the mixed sample
files with zip, 7zz, jlha, arc, arj, tar and gcab where installed; the
reduced members with our own reducer, as no Debian archiver writes them;
shrink, implode, -lh1-, -lz5- and ARC 6.01's crunch read in place from the
corpus). A run of a one-byte archive of the same format gives the fixed cost
of a run (loading the program and its libraries, reading the headers),
printed as its own column and taken off for the last two. A case whose
archive a build does not read says so in place of its count.

    python3 bench/decoder_counts.py --build-dir DIR [--before-dir DIR]
        [--corpus DIR] [--work-dir DIR] [--only WORD ...]
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

import sample_data


def make_cases(work, corpus):
    data = os.path.join(work, "data")
    made = os.path.join(work, "archives")
    tiny = os.path.join(work, "tiny")
    for folder in (data, made, tiny):
        os.makedirs(folder, exist_ok=True)
    names = sample_data.write_mixed_files(data, total=4_000_000)
    with open(os.path.join(tiny, "A.TXT"), "wb") as f:
        f.write(b"A")

    def tool(name):
        return shutil.which(name) is not None

    def run(argv, cwd=data):
        subprocess.run(argv, cwd=cwd, check=True, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    # The fixed cost of a run: a one-byte archive of each format.
    starts = {}

    def start(fmt, name, argv):
        if fmt not in starts and tool(argv[0]):
            run(argv + [os.path.join(tiny, name), "A.TXT"], cwd=tiny)
            starts[fmt] = os.path.join(tiny, name)

    start("ZIP", "T.ZIP", ["zip", "-q", "-0"])
    start("LZH", "T.LZH", ["jlha", "ao5"])
    start("ARC", "T.ARC", ["arc", "a"])
    start("ARJ", "T.ARJ", ["arj", "a", "-y"])
    start("7z", "T.7Z", ["7zz", "a", "-bso0"])
    start("tar", "T.TGZ", ["tar", "czf"])
    start("CAB", "T.CAB", ["gcab", "-c", "-z"])

    cases = []  # (label, format, archive)

    def add(label, fmt, path):
        if path and os.path.isfile(path):
            cases.append((label, fmt, path))

    def made_by(name, argv):
        path = os.path.join(made, name)
        if not tool(argv[0]):
            return None
        run(argv + [path] + names)
        return path

    def corpus_file(relative):
        return os.path.join(corpus, relative) if corpus else None

    add("ZIP deflate (zip -9)", "ZIP", made_by("BIG.ZIP", ["zip", "-9", "-q", "-j"]))
    for word in ("Deflate64", "BZip2", "LZMA"):
        add(f"ZIP {word} (7zz)", "ZIP",
            made_by(f"{word.upper()}.ZIP", ["7zz", "a", "-bso0", "-tzip", f"-mm={word}"]))
    add("ZIP shrink PKZ80A1 (corpus)", "ZIP", corpus_file("zip/PKZ80A1.ZIP"))
    add("ZIP shrink HWSHRINK (corpus)", "ZIP", corpus_file("zip/HWSHRINK.ZIP"))
    add("ZIP shrink, 30 MB of zeros", "ZIP",
        sample_data.write_shrunk_zip(os.path.join(made, "ZEROS.ZIP"), size=30_000_000))
    reduced = ["TEXT01.TXT", "TEXT02.TXT", "DATA01.DAT", "PICT01.BMP", "PROG01.EXE", "NOISE01.BIN"]
    contents = {}
    for name in reduced:
        with open(os.path.join(data, name), "rb") as f:
            contents[name] = f.read()
    for factor in (1, 2, 3, 4):
        members = [(name, 1 + factor, contents[name], sample_data.reduce_bytes(contents[name], factor))
                   for name in reduced]
        add(f"ZIP reduce factor {factor}", "ZIP",
            sample_data.write_packed_zip(os.path.join(made, f"REDUCE{factor}.ZIP"), members))
    add("ZIP reduce 4 HWREDUCE (corpus)", "ZIP", corpus_file("zip/HWREDUCE.ZIP"))
    add("ZIP implode PKZ110EI (corpus)", "ZIP", corpus_file("zip/PKZ110EI.ZIP"))
    add("ZIP implode HWIMPODE (corpus)", "ZIP", corpus_file("zip/HWIMPODE.ZIP"))
    add("LZH -lh1- long.lzh (corpus)", "LZH", corpus_file("lzh/lharc113/long.lzh"))
    for level in "567":
        add(f"LZH -lh{level}- (jlha)", "LZH", made_by(f"BIG{level}.LZH", ["jlha", f"ao{level}"]))
    add("LZH -lz5- long.lzs (corpus)", "LZH", corpus_file("lzh/larc333/long.lzs"))
    arc_names = ["TEXT01.TXT", "TEXT02.TXT", "TEXT03.TXT", "DATA01.DAT", "PICT01.BMP"]
    if tool("arc"):
        for option, label in (("a", "ARC 8 crunch (arc a)"), ("aq", "ARC 9 squash, 4 squeeze (arc aq)")):
            path = os.path.join(made, f"MID{option.upper()}.ARC")
            run(["arc", option, path] + arc_names)
            add(label, "ARC", path)
    add("ARC 8 ARC601 (corpus)", "ARC", corpus_file("arc/ARC601.ARC"))
    for method in "1234":
        add(f"ARJ method {method}", "ARJ", made_by(f"M{method}.ARJ", ["arj", "a", f"-m{method}", "-y"]))
    add("7z LZMA2 (7zz)", "7z", made_by("BIG.7Z", ["7zz", "a", "-bso0"]))
    add("tar.gz (tar czf)", "tar", made_by("BIG.TGZ", ["tar", "czf"]))
    add("CAB MSZIP (gcab -cz)", "CAB", made_by("BIG.CAB", ["gcab", "-c", "-z"]))
    return cases, starts


def count(program, archive):
    """Ir of `program t archive`, or the reason there is none."""
    done = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
                           program, "t", archive], capture_output=True, text=True)
    found = re.search(r"Collected : (\d+)", done.stderr)
    if done.returncode != 0 or found is None:
        lines = (done.stdout + done.stderr).strip().splitlines()
        said = [line for line in lines if not line.startswith("==")]
        why = said[-1] if said else f"exit status {done.returncode}"
        return None, why.replace(archive, os.path.basename(archive))
    return int(found.group(1)), ""


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--before-dir", help="a build of the commit to compare with")
    parser.add_argument("--corpus", default=os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "shared", "corpus"))
    parser.add_argument("--work-dir")
    parser.add_argument("--only", nargs="*", default=[], help="cases whose label holds one of these")
    args = parser.parse_args()
    if shutil.which("valgrind") is None:
        sys.exit("decoder_counts: valgrind is not installed")
    corpus = args.corpus if os.path.isdir(args.corpus) else None
    builds = [("after", args.build_dir)]
    if args.before_dir:
        builds.insert(0, ("before", args.before_dir))
    programs = {label: os.path.join(d, "src", "app", "diskmenu-cmd") for label, d in builds}
    with tempfile.TemporaryDirectory(dir=args.work_dir) as work:
        cases, starts = make_cases(work, corpus)
        fixed = {label: {fmt: count(program, path)[0] for fmt, path in starts.items()}
                 for label, program in programs.items()}
        header = ["case"] + [f"Ir {label}" for label in programs]
        if len(programs) == 2:
            header += ["change", "fixed start before/after", "without it: change"]
        else:
            header += ["fixed start", "without it"]
        print("| " + " | ".join(header) + " |")
        print("|" + "---|" * len(header))
        for label, fmt, path in cases:
            if args.only and not any(word in label for word in args.only):
                continue
            cells, figures = [label], {}
            for build, program in programs.items():
                ir, why = count(program, path)
                figures[build] = ir
                cells.append(f"{ir:,}" if ir is not None else f"not read: {why}")
            starts_of = {build: fixed[build].get(fmt) for build in programs}
            if len(programs) == 2:
                before, after = figures["before"], figures["after"]
                s_before, s_after = starts_of["before"], starts_of["after"]
                if before is None or after is None:
                    cells += ["new" if after is not None else "", "", ""]
                else:
                    cells.append(f"{100 * (after - before) / before:+.1f}%")
                    if s_before is not None and s_after is not None:
                        cells.append(f"{s_before:,} / {s_after:,}")
                        net_before, net_after = before - s_before, after - s_after
                        cells.append(f"{100 * (net_after - net_before) / net_before:+.1f}%")
                    else:
                        cells += ["", ""]
            else:
                ir, s = figures["after"], starts_of["after"]
                cells += [f"{s:,}" if s is not None else "",
                          f"{ir - s:,}" if ir is not None and s is not None else ""]
            print("| " + " | ".join(cells) + " |", flush=True)


if __name__ == "__main__":
    main()
