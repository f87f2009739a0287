#!/bin/sh
# Builds diskmenu-cmd in Release mode and prints the figures of ARJ
# extraction against Debian's arj (bench/arj_bench.py).
#
#   bench/arj.sh [--build-dir DIR] [--size MB] [--runs N]
#
# Without --build-dir it builds in build-bench/ at the top of the source
# tree, as bench/run.sh does; with it, the program built there is measured.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
case " $* " in
  *" --build-dir"*) ;;
  *)
    build_dir=$source_dir/build-bench
    generator=
    command -v ninja >/dev/null 2>&1 && generator="-G Ninja"
    [ -f "$build_dir/CMakeCache.txt" ] && generator=
    echo "building diskmenu-cmd (Release) in $build_dir" >&2
    # shellcheck disable=SC2086
    cmake -S "$source_dir" -B "$build_dir" $generator -DCMAKE_BUILD_TYPE=Release \
      -DDISKMENU_TESTS=OFF >/dev/null
    cmake --build "$build_dir" --target diskmenu-cmd >/dev/null
    set -- --build-dir "$build_dir" "$@"
    ;;
esac
exec python3 "$here/arj_bench.py" "$@"
