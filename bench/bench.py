"""Prints the performance figures of diskmenu and diskmenu-cmd.

    python3 bench/bench.py --build-dir BUILD [--corpus DIR] [--quick]

Normally started by bench/run.sh, which builds first. The figures are
printed, never judged: nothing here fails because a number is large.
"""

import argparse
import os
import platform
import shutil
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


def print_table(title, header, rows):
    widths = [max(len(str(cell)) for cell in column) for column in zip(header, *rows)]
    print(f"\n{title}\n")
    print("| " + " | ".join(str(h).ljust(w) for h, w in zip(header, widths)) + " |")
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for row in rows:
        print("| " + " | ".join(str(c).ljust(w) for c, w in zip(row, widths)) + " |")


def terminal_section(build_dir, work, args):
    bench = terminal_bench.TerminalBench(build_dir, work, log)
    log(f"start-up, {args.startup_runs} runs")
    start = bench.startup(args.startup_runs)
    log("keys, idle CPU and memory")
    f = bench.session_figures(args.idle_seconds)
    rows = [
        ("start-up to the first complete frame, 500-line catalogue",
         f"{start['median_s'] * 1000:.1f} ms",
         f"median of {args.startup_runs}; {start['min_s'] * 1000:.1f}-{start['max_s'] * 1000:.1f} ms"),
        ("bytes of the first frame", f"{f['frame_bytes']}", "the whole screen drawn from blank"),
        ("bytes for Down within the page", f"{f['cursor_down_bytes']}", "the cursor moves"),
        ("bytes for Down at row 23 (scroll one line)", f"{f['scroll_line_bytes']}", "rows 1-23 change"),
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
    if f["exit_status"] != 0:
        print(f"\nnote: diskmenu ended with status {f['exit_status']} after Esc")


def extraction_section(build_dir, work, args):
    bench = extract_bench.ExtractBench(build_dir, args.corpus, work, log)
    cases, skipped = bench.cases()
    rows = []
    notes = []
    largest = None
    for case in cases:
        if args.quick:
            case.runs = 1
        log(f"extracting {case.method}, {case.runs} runs each")
        r = bench.measure(case)
        mb = r["output_bytes"] / 1e6
        theirs = case.theirs[0]
        rows.append((
            r["method"], f"{r['archive']} ({r['archive_bytes'] / 1e6:.1f} MB)", f"{mb:.1f}",
            f"{mb / r['ours_s']:.0f}", f"{theirs} {mb / r['theirs_s']:.0f}",
            f"{r['ours_s'] / r['theirs_s']:.2f}",
            f"{r['ours_cpu_s'] / r['theirs_cpu_s']:.2f}" if r["theirs_cpu_s"] > 0 else "-",
            f"{r['ours_peak']}", f"{r['theirs_peak']}",
            "yes" if r["same"] else "NO"))
        if r["status"] != 0 or r["their_status"] != 0:
            notes.append(f"{r['method']}: exit status ours {r['status']}, {theirs} {r['their_status']}")
        if not r["same"]:
            notes.append(f"{r['method']}: the two programs extracted different files")
        if largest is None or r["archive_bytes"] > largest["archive_bytes"]:
            largest = r
    print_table("diskmenu-cmd extraction against the usual tool (MB = 10^6 bytes of output; "
                "median wall time; time ratio = our time / theirs; CPU ratio = our user+system "
                "time / theirs)",
                ("method", "archive", "out MB", "ours MB/s", "theirs MB/s", "time ratio", "CPU ratio",
                 "ours peak KiB", "theirs peak KiB", "same files"), rows)
    if largest is not None:
        print(f"\npeak memory (VmHWM) of diskmenu-cmd extracting the largest archive, "
              f"{largest['archive']}: {largest['ours_peak']} KiB")
    for line in skipped + notes:
        print(f"note: {line}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--corpus", default=os.path.join(os.path.dirname(HERE), "..", "shared", "corpus"))
    parser.add_argument("--startup-runs", type=int, default=15)
    parser.add_argument("--idle-seconds", type=float, default=10.0)
    parser.add_argument("--quick", action="store_true", help="one extraction run per method")
    parser.add_argument("--only", choices=("terminal", "extract"))
    args = parser.parse_args()
    build_dir = os.path.abspath(args.build_dir)
    for program in ("diskmenu", "diskmenu-cmd"):
        if not os.access(os.path.join(build_dir, "src", "app", program), os.X_OK):
            sys.exit(f"bench: {program} is not built in {build_dir}")
    args.corpus = os.path.abspath(args.corpus)

    print(f"machine: {machine()}")
    print(f"build: {build_dir}")
    work = tempfile.mkdtemp(prefix="diskmenu-bench.")
    try:
        if args.only in (None, "terminal"):
            terminal_section(build_dir, os.path.join(work, "terminal"), args)
        if args.only in (None, "extract"):
            extraction_section(build_dir, os.path.join(work, "extract"), args)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
