#!/usr/bin/env python3
"""Installs the built programs into a temporary prefix and runs every
end-to-end test (tests/e2e/test_*.py) against them in real tmux panes."""

import argparse
import os
import subprocess
import sys
import tempfile
import unittest


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("-k", dest="pattern", action="append",
                        help="only tests whose name holds this")
    args = parser.parse_args()
    prefix = tempfile.mkdtemp(prefix="diskmenu-prefix-")
    subprocess.run(["cmake", "--install", args.build_dir, "--prefix", prefix],
                   check=True, stdout=subprocess.DEVNULL)
    os.environ["DISKMENU_E2E_PREFIX"] = prefix
    os.environ["DISKMENU_E2E_SOURCE"] = os.path.abspath(args.source_dir)
    os.environ["DISKMENU_E2E_BUILD"] = os.path.abspath(args.build_dir)
    here = os.path.dirname(os.path.abspath(__file__))
    sys.path.insert(0, here)
    loader = unittest.TestLoader()
    if args.pattern:
        loader.testNamePatterns = [f"*{p}*" for p in args.pattern]
    suite = loader.discover(here, pattern="test_*.py")
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
