#!/bin/sh
# Builds diskmenu in Release mode and prints its performance figures.
#
#   bench/run.sh [--build-dir DIR] [other options of bench/bench.py]
#
# Without --build-dir the programs are built in build-bench/ at the top of
# the source tree (CMake and Ninja or make needed); with it, the programs
# already built there are measured as they are. Needs python3 and, for the
# comparisons, zip, unzip, jlha, lhasa, arc, nomarch and dialog (strace for
# the share of the flushes); a comparison whose tool or corpus file is
# missing is skipped with a line saying so. About five minutes, and about
# 1 GB of scratch space in the temporary folder (--work-dir DIR elsewhere).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
build_dir=
take_next=no
for arg in "$@"; do
  if [ "$take_next" = yes ]; then
    build_dir=$arg
    take_next=no
    continue
  fi
  case $arg in
    --build-dir) take_next=yes ;;
    --build-dir=*) build_dir=${arg#--build-dir=} ;;
  esac
done

if [ -z "$build_dir" ]; then
  build_dir=$source_dir/build-bench
  generator=
  command -v ninja >/dev/null 2>&1 && generator="-G Ninja"
  [ -f "$build_dir/CMakeCache.txt" ] && generator=
  echo "building diskmenu (Release) in $build_dir" >&2
  # shellcheck disable=SC2086
  cmake -S "$source_dir" -B "$build_dir" $generator -DCMAKE_BUILD_TYPE=Release \
    -DDISKMENU_TESTS=ON >/dev/null
  cmake --build "$build_dir" --target diskmenu diskmenu-cmd >/dev/null
  # The tests' archive writer makes the ZOO and RAR inputs; without
  # GoogleTest it is not there, and those rows say they are skipped.
  cmake --build "$build_dir" --target sample_archive >/dev/null 2>&1 || true
  set -- --build-dir "$build_dir" "$@"
fi

exec python3 "$here/bench.py" "$@"
