#!/bin/sh
# The README's commands in a fresh copy of the source, one after another,
# in the README's order and backwards (so each build folder is there before
# each other one is configured): the install line (a build/ of the Makefiles generator without
# tests), scripts/try and scripts/test (each with a build folder of its
# own). Kept cheap: every step configures only (the install line without
# its build and install, the scripts with DISKMENU_CONFIGURE_ONLY=1); what
# clashed was the configuration.
#   tests/readme_commands.sh SOURCE_DIR WORK_DIR
set -eu
source_dir=$1
work=$2
rm -rf "$work"
mkdir -p "$work"
# The install line as the README gives it, up to its first "&&".
install=$(grep -m1 '^cmake -S \. -B build ' "$source_dir/README.md" | sed 's/ &&.*//')
[ -n "$install" ] || { echo "no install line in README.md"; exit 1; }
for order in "install try test" "test try install"; do
  clone=$work/clone
  rm -rf "$clone"
  mkdir -p "$clone"
  # A fresh clone of what is checked in, as it stands in the source folder.
  git -C "$source_dir" ls-files -z | (cd "$source_dir" && xargs -0 tar -cf -) | tar -xf - -C "$clone"
  for step in $order; do
    echo "== $order: $step"
    case $step in
      install) (cd "$clone" && sh -c "$install") > "$work/$step.log" 2>&1 ;;
      try) (cd "$clone" && DISKMENU_CONFIGURE_ONLY=1 scripts/try) > "$work/$step.log" 2>&1 ;;
      test) (cd "$clone" && DISKMENU_CONFIGURE_ONLY=1 scripts/test --quick) > "$work/$step.log" 2>&1 ;;
    esac || { cat "$work/$step.log"; echo "FAILED: $step after the steps before it in: $order"; exit 1; }
  done
  grep -q '^CMAKE_GENERATOR:INTERNAL=Unix Makefiles$' "$clone/build/CMakeCache.txt" \
    || { echo "build/ is not the install line's"; exit 1; }
  for dir in build-try build-test; do
    grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$clone/$dir/CMakeCache.txt" \
      || { echo "$dir is not configured with Ninja"; exit 1; }
  done
done
rm -rf "$work"
echo "the README's commands work in any order"
