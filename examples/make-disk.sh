#!/bin/sh
# Builds the sample distribution disk into a folder (default: build/sample-disk):
# the catalogue "-dirlist", a ZIP, an LZH, an ARC, a self-extracting @.EXE, a
# group of two ZIPs, a plain text file and a .COM program, all made from the
# text sources here with Debian's zip, jlha and arc, so that the repository
# holds no binary files. Text is stored with DOS line ends (CR LF).
#
#   examples/make-disk.sh [FOLDER]
#   examples/make-disk.sh --image IMAGE [FOLDER]
#
# With --image, the same disk is also written as a 1.44 MB floppy image
# (FAT12, with mtools), which diskmenu opens as it opens the folder.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
image=
if [ "${1:-}" = --image ]; then
  [ $# -ge 2 ] || { echo "usage: $0 --image IMAGE [FOLDER]" >&2; exit 2; }
  image=$2
  shift 2
  for tool in mformat mcopy; do
    command -v "$tool" >/dev/null 2>&1 || {
      echo "make-disk.sh: $tool is missing (apt-get install mtools)" >&2
      exit 1
    }
  done
fi
out=${1:-$here/../build/sample-disk}
for tool in zip jlha arc; do
  command -v "$tool" >/dev/null 2>&1 || {
    echo "make-disk.sh: $tool is missing (apt-get install zip jlha-utils arc)" >&2
    exit 1
  }
done
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Copies a source folder into the work area with DOS line ends.
dosify() {
  mkdir -p "$work/$1"
  for f in "$here/sources/$1"/*; do
    sed 's/\r*$/\r/' "$f" > "$work/$1/$(basename "$f")"
  done
}

rm -f "$out"/-dirlist "$out"/*.ZIP "$out"/*.LZH "$out"/*.ARC "$out"/*.EXE \
      "$out"/*.COM "$out"/*.TXT
for d in game chess tools words advent1 advent2; do dosify "$d"; done

(cd "$work/game" && zip -q -X "$out/GAME.ZIP" README.DOC GAME.CFG ORDER.FRM)
(cd "$work/chess" && jlha aq "$out/CHESS12.LZH" CHESS.DOC OPENINGS.TXT >/dev/null)
(cd "$work/tools" && arc a "$out/TOOLS.ARC" TOOLS.DOC FILES.LST >/dev/null)
(cd "$work/advent1" && zip -q -X "$out/ADVENT1.ZIP" ADVENT.DOC ROOMS1.DAT)
(cd "$work/advent2" && zip -q -X "$out/ADVENT2.ZIP" ROOMS2.DAT HINTS.TXT)

# A self-extracting archive: a small DOS program header (stub) with a ZIP
# behind it, its offsets adjusted as self-extractors were made.
printf 'MZ\220\000\003\000\000\000\004\000\000\000\377\377\000\000' > "$work/stub"
printf '\270\000\000\000\000\000\000\000\100\000\000\000\000\000\000\000' >> "$work/stub"
printf 'This program unpacks the archive that follows it.\r\n$' >> "$work/stub"
(cd "$work/words" && zip -q -X "$work/words.zip" WORDS.DOC WORDS.LST)
cat "$work/stub" "$work/words.zip" > "$out/WORDS@.EXE"
zip -q -A "$out/WORDS@.EXE"

# HELLO.COM: a real DOS program of 39 bytes that prints a greeting
# (mov ah,9; mov dx,109h; int 21h; int 20h; "Hello from the sample disk!$").
printf '\264\011\272\011\001\315\041\315\040Hello from the sample disk!\r\n$' > "$out/HELLO.COM"

sed 's/\r*$/\r/' "$here/sources/README.TXT" > "$out/README.TXT"
chmod 644 "$out"/*
cp "$here/sources/dirlist.txt" "$out/-dirlist"
if [ -n "$image" ]; then
  rm -f "$image"
  mformat -C -i "$image" -f 1440 -v SAMPLE ::
  mcopy -i "$image" "$out"/* ::
  echo "$image"
fi
echo "$out"
