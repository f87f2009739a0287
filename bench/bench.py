"""Prints the performance figures of diskmenu and diskmenu-cmd.

    python3 bench/bench.py --build-dir BUILD [--corpus DIR] [--work-dir DIR] [--quick]

Normally started by bench/run.sh, which builds first. Every figure comes
with the same figure of the program people use for the job, measured in the
same run (unzip, lhasa, nomarch, dialog), and a last table holds each
target of the performance work against this run's figure. The figures are
printed, never judged: nothing here fails because a number is large.
"""

import argparse
import os
import platform
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import extract_bench  # noqa: E402
import terminal_bench  # noqa: E402


def log(message):
    print(f"  .. {message}", file=sys.stderr, flush=True)


def machine():
    model = platform.processor() or "unknown CPU"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return f"{os.cpu_count()} CPUs ({model}), Linux {platform.release()}, Python {platform.python_version()}"


def file_system(path):
    """The type of the file system that holds path, from /proc/mounts."""
    best, kind = "", "unknown file system"
    try:
        with open("/proc/mounts") as f:
            for line in f:
                fields = line.split()
                mount = fields[1]
                if (path == mount or path.startswith(mount.rstrip("/") + "/")) and len(mount) >= len(best):
                    best, kind = mount, fields[2]
    except OSError:
        pass
    return kind


def print_table(title, header, rows):
    widths = [max(len(str(cell)) for cell in column) for column in zip(header, *rows)]
    print(f"\n{title}\n")
    print("| " + " | ".join(str(h).ljust(w) for h, w in zip(header, widths)) + " |")
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for row in rows:
        print("| " + " | ".join(str(c).ljust(w) for c, w in zip(row, widths)) + " |")


def ratio(ours, theirs):
    return ours / theirs if theirs else None


def show_ratio(value):
    return "-" if value is None else f"{value:.2f}"


def terminal_section(build_dir, work, args, found):
    bench = terminal_bench.TerminalBench(build_dir, work, log)
    log(f"start-up, {args.startup_runs} runs each of diskmenu and dialog, in turn")
    start = bench.startup(args.startup_runs)
    log("keys, idle CPU and memory")
    f = bench.session_figures(args.idle_seconds)
    dialog_s = start["dialog_median_s"]
    rows = [
        ("start-up to the first complete frame, 500-line catalogue",
         f"{start['median_s'] * 1000:.1f} ms",
         f"median of {args.startup_runs}; {start['min_s'] * 1000:.1f}-{start['max_s'] * 1000:.1f} ms"),
    ]
    if dialog_s is not None:
        rows.append(("dialog --menu with the same 500 lines, to its first complete frame",
                     f"{dialog_s * 1000:.1f} ms",
                     f"median of {args.startup_runs}, run in turn with ours; "
                     f"ratio ours / dialog {start['median_s'] / dialog_s:.2f}"))
    rows += [
        ("bytes of the first frame", f"{f['frame_bytes']}", "the whole screen drawn from blank"),
        ("bytes for Down within the page", f"{f['cursor_down_bytes']}", "the cursor moves"),
        ("bytes for Down at row 23 (scroll one line)", f"{f['scroll_line_bytes']}",
         f"the new line is {f['new_line_bytes']} bytes; "
         f"{f['scroll_line_bytes'] - f['new_line_bytes']} more; "
         f"{f['scrolled_off']} lines into the scrollback"),
        ("bytes for Page Down", f"{f['page_down_bytes']}", "a new page"),
        ("bytes for Page Up on the first page (page redrawn)", f"{f['redraw_same_page_bytes']}",
         "the same cells drawn again"),
        (f"CPU while waiting {f['idle_seconds']:g} s for a key", f"{f['idle_cpu_ms']:.0f} ms",
         f"{f['idle_wakeups']} wake-ups, {f['idle_bytes']} bytes sent"),
        ("peak memory (VmHWM) at the browser", f"{f['hwm_browser_kib']} KiB",
         f"{f['hwm_first_frame_kib']} KiB at the first frame"),
    ]
    print_table("diskmenu on an 80 x 25 pseudo-terminal (TERM=xterm-256color)",
                ("figure", "value", "notes"), rows)
    if dialog_s is None:
        print("\nnote: dialog is not installed; start-up is not compared")
    if f["exit_status"] != 0:
        print(f"\nnote: diskmenu ended with status {f['exit_status']} after Esc")
    found["startup_ratio"] = ratio(start["median_s"], dialog_s) if dialog_s else None
    found["scroll_extra"] = f["scroll_line_bytes"] - f["new_line_bytes"]
    found["scroll_bytes"] = f["scroll_line_bytes"]
    found["new_line_bytes"] = f["new_line_bytes"]


def extraction_section(build_dir, work, args, found):
    bench = extract_bench.ExtractBench(build_dir, args.corpus, work, log)
    cases, skipped = bench.cases()
    rows = []
    notes = []
    for case in cases:
        if args.quick:
            case.runs = 1
        log(f"extracting {case.method}, {case.runs} runs each")
        r = bench.measure(case)
        found[case.key] = r
        mb = r["output_bytes"] / 1e6
        theirs = r.get("peer", case.theirs[0])
        rows.append((
            r["method"], f"{r['archive']} ({r['archive_bytes'] / 1e6:.1f} MB)", f"{mb:.1f}",
            f"{mb / r['ours_s']:.0f}", f"{theirs} {mb / r['theirs_s']:.0f}",
            f"{r['ours_s'] / r['theirs_s']:.2f}",
            f"{r['limit_s'] * 1000:.1f} ms", show_ratio(ratio(r["ours_s"], r["limit_s"])),
            show_ratio(ratio(r["ours_cpu_s"], r["theirs_cpu_s"])),
            f"{r['ours_peak']}", f"{r['theirs_peak']}",
            "yes" if r["same"] else "NO"))
        if r["status"] != 0 or r["their_status"] != 0:
            notes.append(f"{r['method']}: exit status ours {r['status']}, {theirs} {r['their_status']}")
        if not r["same"]:
            notes.append(f"{r['method']}: the two programs extracted different files")
        if len(r.get("peers", {})) > 1:
            notes.append(f"{r['method']}: peers " + ", ".join(
                f"{name} {seconds * 1000:.1f} ms" for name, seconds in sorted(r["peers"].items(), key=lambda p: p[1])))
        # The flush that makes the files durable, which unzip does not do:
        # its share of the many small members, and of the deflate archives,
        # whose decoding is the smaller part of the run.
        flushed = {"small300": "300 small members", "deflate": r["archive"], "big60": r["archive"]}
        if case.key in flushed:
            what = flushed[case.key]
            log(f"timing the flushes of {what} under strace")
            share = bench.flush_share(case)
            if share is None:
                notes.append(f"{what}: strace is not installed; the flush's share is not measured")
            else:
                flush, wall, calls = share
                if case.key == "small300":
                    found["flush_share"] = flush / wall if wall else None
                notes.append(f"{what}: {calls} flush calls (fsync, fdatasync, syncfs, sync_file_range, io_uring_enter) "
                             f"took {flush * 1000:.1f} ms of a {wall * 1000:.1f} ms run under strace "
                             f"({100 * flush / wall:.0f}%)")
    print_table("diskmenu-cmd extraction against the fastest peer that reads the method "
                "(MB = 10^6 bytes of output; "
                "median wall time; time ratio = our time / theirs; limit = cp -r of the unpacked "
                "tree and one sync -f, ours / limit beside it; CPU ratio = our user+system "
                "time / theirs; peak = VmHWM in KiB)",
                ("method", "archive", "out MB", "ours MB/s", "theirs MB/s", "time ratio", "limit",
                 "ours / limit", "CPU ratio",
                 "ours peak KiB", "theirs peak KiB", "same files"), rows)
    for line in skipped + notes:
        print(f"note: {line}")
    dictionary_section(bench, found)


def dictionary_section(bench, found):
    """Peak memory of 7z LZMA2 against the dictionary the archive declares."""
    rows = []
    for mib, peaks in bench.dictionary_rows():
        beyond = {name: kib - mib * 1024 for name, kib in peaks.items()}
        found[f"dict{mib}_beyond_kib"] = beyond.get("ours")
        rows.append((f"{mib} MiB" if mib else "none (one small file stored)",) + tuple(
            f"{peaks[n]} ({beyond[n]:+d})" if n in peaks else "-" for n in ("ours", "7zz", "bsdtar")))
    if not rows:
        print("\nnote: 7z dictionaries: skipped, 7zz or the noise files are missing")
        return
    print_table("7z LZMA2 over 68 MB at three dictionaries (7zz a -mx=1 -md=N), and one small file "
                "stored: peak memory "
                "(VmHWM, KiB), and beyond the dictionary in brackets; every LZMA decoder "
                "allocates the declared dictionary whole, so the figure to hold down is the one "
                "in brackets",
                ("dictionary", "ours", "7zz -mmt1", "bsdtar"), rows)


# The targets of the performance work, each as (what, how it is read from the
# figures, the limit, a unit). A figure that was not measured shows "-".
TARGETS = [
    ("Down at row 23: bytes beyond the new line's own", lambda f: f.get("scroll_extra"), 60, "bytes"),
    ("start-up to the first frame / dialog --menu", lambda f: f.get("startup_ratio"), 0.5, "ratio"),
    ("300 small members: wall time / unzip",
     lambda f: f["small300"]["ours_s"] / f["small300"]["theirs_s"] if "small300" in f else None, 1.5, "ratio"),
    ("deflate: wall time / unzip", lambda f: _wall(f, "deflate"), 0.4, "ratio"),
    ("60 MB archive: wall time / unzip", lambda f: _wall(f, "big60"), 0.4, "ratio"),
    ("peak memory, 60 MB archive",
     lambda f: f["big60"]["ours_peak"] / 1024 if "big60" in f and f["big60"]["ours_peak"] else None, 8, "MiB"),
    ("peak memory, 200 MB shrunk member",
     lambda f: f["shrink200"]["ours_peak"] / 1024 if "shrink200" in f and f["shrink200"]["ours_peak"] else None,
     8, "MiB"),
    ("implode: CPU / unzip", lambda f: _cpu(f, "implode"), 1.0, "ratio"),
    ("implode: wall time / unzip", lambda f: _wall(f, "implode"), 1.1, "ratio"),
    ("shrink: CPU / unzip", lambda f: _cpu(f, "shrink"), 1.0, "ratio"),
    ("shrink: wall time / unzip", lambda f: _wall(f, "shrink"), 1.1, "ratio"),
    ("-lh1-: wall time / lhasa", lambda f: _wall(f, "lh1"), 1.05, "ratio"),
    ("-lz5-: wall time / lhasa", lambda f: _wall(f, "lz5"), 1.05, "ratio"),
    ("deflate: wall time / fastest peer", lambda f: _wall(f, "deflate"), 0.8, "ratio"),
    ("deflate: wall time / cp -r + sync -f", lambda f: _limit(f, "deflate"), 1.1, "ratio"),
    ("-lh5-: wall time / fastest peer", lambda f: _wall(f, "lh5"), 0.8, "ratio"),
    ("-lh6-: wall time / fastest peer", lambda f: _wall(f, "lh6"), 0.8, "ratio"),
    ("-lh7-: wall time / fastest peer", lambda f: _wall(f, "lh7"), 0.8, "ratio"),
    ("ARJ method 1: wall time / fastest peer", lambda f: _wall(f, "arj1"), 0.8, "ratio"),
    ("ARJ method 4: wall time / fastest peer", lambda f: _wall(f, "arj4"), 0.8, "ratio"),
    ("300 small members: wall time / cp -r + sync -f", lambda f: _limit(f, "small300"), 1.0, "ratio"),
    # The dictionary is the decoder's, not ours: the bound is on the rest.
    ("peak memory, 7z LZMA2 at 64 MiB, beyond its dictionary",
     lambda f: f["dict64_beyond_kib"] / 1024 if f.get("dict64_beyond_kib") is not None else None, 8, "MiB"),
]


def _limit(found, key):
    r = found.get(key)
    return ratio(r["ours_s"], r["limit_s"]) if r else None


def _cpu(found, key):
    r = found.get(key)
    return ratio(r["ours_cpu_s"], r["theirs_cpu_s"]) if r else None


def _wall(found, key):
    r = found.get(key)
    return ratio(r["ours_s"], r["theirs_s"]) if r else None


def targets_section(found):
    rows = []
    for what, read, limit, unit in TARGETS:
        try:
            value = read(found)
        except (KeyError, TypeError, ZeroDivisionError):
            value = None
        shown = "-" if value is None else (f"{value:.0f}" if unit == "bytes" else
                                           f"{value:.1f}" if unit == "MiB" else f"{value:.2f}")
        met = "-" if value is None else ("yes" if value <= limit else "no")
        rows.append((what, shown, f"at most {limit:g}" + ("" if unit == "ratio" else f" {unit}"), met))
    print_table("targets (figures from this run; nothing fails on them)",
                ("target", "this run", "limit", "met"), rows)
    if found.get("flush_share") is not None:
        print(f"\nthe flush's share of extracting the 300 small members (under strace): "
              f"{100 * found['flush_share']:.0f}%")


def extra_scripts(build_dir):
    """The benchmark scripts that print figures of their own: short names in
    large folders, collections (the chooser, catalogues made on the fly),
    ARJ against arj, archives of many members and one big member."""
    for name, title in (("short_names_bench.py", "short names in a folder of 16,000 look-alike names"),
                        ("collections_bench.py", "collections: the chooser over 16,000 disk "
                                                 "folders, the catalogue made for 2,000 ZIPs "
                                                 "against unzip -p"),
                        ("arj_bench.py", "ARJ x against arj"),
                        ("scale_bench.py", "archives at scale: 65,535 members, a 256 MB member"),
                        ("volume_bench.py", "volumes at scale: 2^32 paths, a 1 GB archive in a "
                                            "zipped disk, 16,000 Joliet folders")):
        path = os.path.join(HERE, name)
        if not os.path.isfile(path):
            continue
        log(f"running {name}")
        print(f"\n{title} (bench/{name})\n", flush=True)
        subprocess.run([sys.executable, path, "--build-dir", build_dir], check=False)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--corpus", default=os.path.join(os.path.dirname(HERE), "..", "shared", "corpus"))
    parser.add_argument("--startup-runs", type=int, default=21)
    parser.add_argument("--idle-seconds", type=float, default=10.0)
    parser.add_argument("--quick", action="store_true", help="one extraction run per method")
    parser.add_argument("--only", choices=("terminal", "extract"))
    parser.add_argument("--work-dir", default=None,
                        help="where the archives are made and extracted (default: the temporary "
                             "folder); the flushes cost what this file system makes them cost")
    args = parser.parse_args()
    build_dir = os.path.abspath(args.build_dir)
    for program in ("diskmenu", "diskmenu-cmd"):
        if not os.access(os.path.join(build_dir, "src", "app", program), os.X_OK):
            sys.exit(f"bench: {program} is not built in {build_dir}")
    args.corpus = os.path.abspath(args.corpus)

    print(f"machine: {machine()}")
    version = subprocess.run([os.path.join(build_dir, "src", "app", "diskmenu-cmd"), "--version"],
                             capture_output=True, text=True).stdout.strip()
    print(f"build: {build_dir} ({version})")
    work = tempfile.mkdtemp(prefix="diskmenu-bench.", dir=args.work_dir)
    print(f"work folder: {work} ({file_system(work)})")
    found = {}
    try:
        if args.only in (None, "terminal"):
            terminal_section(build_dir, os.path.join(work, "terminal"), args, found)
        if args.only in (None, "extract"):
            extraction_section(build_dir, os.path.join(work, "extract"), args, found)
        if args.only is None:
            extra_scripts(build_dir)
        targets_section(found)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
