"""ARJ extraction by diskmenu-cmd ("ARJ x") against Debian's arj, for the
methods arj makes: 0 (stored), 1 (the best of the Huffman methods 1 to 3,
which share one decoder) and 4 (the fast method). The archives are made at
run time from the mixed sample files. Each comparison first checks that
both programs extract the same files with the same contents, so a speed
figure never stands for a wrong extraction. Prints the median wall time of
a few runs, the throughput and each program's peak memory.

    python3 bench/arj_bench.py --build-dir DIR [--size MB] [--runs N]
"""

import argparse
import hashlib
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import peak_memory
import sample_data


def tree(folder):
    result = {}
    for root, _, files in os.walk(folder):
        for name in files:
            path = os.path.join(root, name)
            with open(path, "rb") as f:
                result[os.path.relpath(path, folder).upper()] = hashlib.sha1(f.read()).hexdigest()
    return result


def fresh(folder):
    shutil.rmtree(folder, ignore_errors=True)
    os.mkdir(folder)


def timed(argv, cwd, env):
    start = time.perf_counter()
    done = subprocess.run(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start, done.returncode


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--size", type=int, default=20, help="MB of sample files")
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    cmd = os.path.join(os.path.abspath(args.build_dir), "src", "app", "diskmenu-cmd")
    if not os.access(cmd, os.X_OK):
        sys.exit(f"no diskmenu-cmd in {args.build_dir}")
    if shutil.which("arj") is None:
        print("arj is not installed (Debian package arj): nothing to compare with")
        return
    work = tempfile.mkdtemp(prefix="diskmenu-arj-bench-")
    try:
        files = os.path.join(work, "files")
        os.mkdir(files)
        names = sample_data.write_mixed_files(files, total=args.size * 1_000_000)
        total = sum(os.path.getsize(os.path.join(files, n)) for n in names)
        out = os.path.join(work, "out")
        base = {k: v for k, v in os.environ.items() if not k.startswith("DISKMENU_")}
        ours_env = dict(base, DISKMENU_DRIVE_X=work, DISKMENU_DRIVE_D=out,
                        DISKMENU_DIR_D="\\", DISKMENU_CURRENT="D")
        print(f"ARJ extraction of {total / 1e6:.1f} MB of mixed files, median of {args.runs} runs")
        print(f"{'method':<10} {'archive MB':>10} {'ours s':>8} {'arj s':>8} "
              f"{'ours MB/s':>10} {'arj MB/s':>9} {'ours KiB':>9} {'arj KiB':>8}")
        for method in ("0", "1", "4"):
            archive = os.path.join(work, f"M{method}.ARJ")
            subprocess.run(["arj", "a", f"-m{method}", "-y", archive] + names, cwd=files,
                           check=True, stdout=subprocess.DEVNULL)
            ours = [cmd, "/C", f"ARJ x X:M{method}.ARJ"]
            theirs = [shutil.which("arj"), "x", "-y", archive]
            fresh(out)
            subprocess.run(ours, cwd=out, env=ours_env, check=True, stdout=subprocess.DEVNULL)
            mine = tree(out)
            fresh(out)
            subprocess.run(theirs, cwd=out, env=base, check=True, stdout=subprocess.DEVNULL)
            if mine != tree(out) or len(mine) != len(names):
                print(f"method {method}: the extractions differ; no figures")
                continue
            times = {"ours": [], "arj": []}
            peaks = {}
            for label, argv, env in (("ours", ours, ours_env), ("arj", theirs, base)):
                for _ in range(args.runs):
                    fresh(out)
                    seconds, status = timed(argv, out, env)
                    if status != 0:
                        sys.exit(f"{label} failed on method {method}")
                    times[label].append(seconds)
                fresh(out)
                peaks[label], _ = peak_memory.peak_kib(argv, out, env)
            t_ours, t_arj = statistics.median(times["ours"]), statistics.median(times["arj"])
            print(f"{method:<10} {os.path.getsize(archive) / 1e6:>10.1f} {t_ours:>8.3f} "
                  f"{t_arj:>8.3f} {total / 1e6 / t_ours:>10.1f} {total / 1e6 / t_arj:>9.1f} "
                  f"{peaks['ours'] or 0:>9} {peaks['arj'] or 0:>8}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
