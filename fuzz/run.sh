#!/bin/bash
# Builds every libFuzzer target, makes a seed corpus for each in a scratch
# folder, runs them all for SECONDS each (default 600), several at a time,
# and prints per target the executions, the coverage reached and the
# findings (crash, leak, timeout and out-of-memory files).
#
#   fuzz/run.sh [SECONDS]
#
# Environment:
#   DISKMENU_FUZZ_BUILD  build folder (default: build-fuzz in the checkout)
#   DISKMENU_FUZZ_JOBS   targets run at once (default: nproc)
#   DISKMENU_CORPUS      the shared archive corpus (default: ../shared/corpus
#                        beside the checkout); read in place, never copied
#                        into the checkout
#   DISKMENU_FUZZ_ONLY   space-separated target names to run (default: all)
#   DISKMENU_FUZZ_KEEP   a folder where each target's corpus is kept from run
#                        to run (default: none, the corpus starts afresh)
#   DISKMENU_WERROR      ON: every warning in the production code the
#                        targets link is an error (scripts/test sets it)
#   DISKMENU_FUZZ_SEEDS_ONLY  1: run each target over its seeds once, without
#                        mutating them (the same inputs on every run, for the
#                        test suite); SECONDS is then ignored
#
# Exit status 0 when nothing was found, 1 when anything was (the scratch
# folder with the findings is kept and named), 2 when the build failed.
set -euo pipefail

seconds=${1:-600}
if ! [[ $seconds =~ ^[0-9]+$ ]] || ((seconds < 1)); then
  echo "usage: $0 [SECONDS]" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
repo=$(dirname "$here")
build=${DISKMENU_FUZZ_BUILD:-$repo/build-fuzz}
jobs=${DISKMENU_FUZZ_JOBS:-$(nproc)}
corpus=${DISKMENU_CORPUS:-$repo/../shared/corpus}

targets=()
for source in "$here"/*_fuzz.cc; do
  name=$(basename "$source" .cc)
  if [[ -n ${DISKMENU_FUZZ_ONLY:-} && " $DISKMENU_FUZZ_ONLY " != *" $name "* ]]; then
    continue
  fi
  targets+=("$name")
done
if ((${#targets[@]} == 0)); then
  echo "no fuzz targets to run" >&2
  exit 2
fi

echo "== building ${targets[*]} in $build"
mkdir -p "$build"
if ! cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang \
      -DCMAKE_CXX_COMPILER=clang++ -DDISKMENU_FUZZ=ON -DDISKMENU_SANITIZE=ON \
      -DDISKMENU_TESTS=OFF -DDISKMENU_WERROR="${DISKMENU_WERROR:-OFF}" \
      >"$build/fuzz-configure.log" 2>&1 ||
   ! cmake --build "$build" --target "${targets[@]}" >"$build/fuzz-build.log" 2>&1; then
  tail -n 40 "$build/fuzz-configure.log" "$build/fuzz-build.log" 2>/dev/null >&2 || true
  echo "the build failed" >&2
  exit 2
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/diskmenu-fuzz.XXXXXX")
echo "== seeds and findings in $scratch"
seeds=$scratch/seeds
make_dir() { mkdir -p "$seeds/$1"; }
# seed TARGET NAME BYTES...: a seed file from printf's format and arguments.
seed() {
  local target=$1 name=$2
  shift 2
  make_dir "$target"
  # shellcheck disable=SC2059
  printf "$@" >"$seeds/$target/$name"
}
have_corpus() { [[ -d $corpus ]]; }

# --- archives made here with the archivers at hand --------------------------
made=$scratch/made
mkdir -p "$made/files/SUB"
printf 'Hello, hello, hello world.\r\n%.0s' {1..40} >"$made/files/README.TXT"
head -c 3000 /dev/urandom >"$made/files/NOISE.BIN"
printf 'AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA' >"$made/files/SUB/RUN.TXT"
: >"$made/files/EMPTY"
(
  cd "$made/files"
  if command -v zip >/dev/null; then
    zip -q -X -0 "$made/stored.zip" README.TXT EMPTY
    zip -q -X -9 -r "$made/deflated.zip" README.TXT NOISE.BIN SUB EMPTY
    head -c 700 /dev/urandom >"$made/stub.exe"
    cat "$made/stub.exe" "$made/deflated.zip" >"$made/sfx.exe"
    zip -q -A "$made/sfx.exe" 2>/dev/null || true
  fi
  if command -v arc >/dev/null; then
    arc a "$made/packed.arc" README.TXT NOISE.BIN >/dev/null 2>&1 || true
    arc aq "$made/squashed.arc" README.TXT >/dev/null 2>&1 || true
  fi
  if command -v arj >/dev/null; then
    for method in 0 1 4; do
      arj a -m$method -y "$made/m$method.arj" README.TXT NOISE.BIN SUB/RUN.TXT EMPTY >/dev/null 2>&1 || true
    done
  fi
  if command -v jlha >/dev/null; then
    jlha a "$made/made.lzh" README.TXT SUB/RUN.TXT >/dev/null 2>&1 || true
  elif command -v lha >/dev/null; then
    lha a "$made/made.lzh" README.TXT SUB/RUN.TXT >/dev/null 2>&1 || true
  fi
)

# --- LZH archives through LHA x --------------------------------------------------
make_dir lzh_walk_fuzz
[[ -f $made/made.lzh ]] && cp "$made/made.lzh" "$seeds/lzh_walk_fuzz/"
for f in "$corpus"/lzh/*.LZH "$corpus"/lzh/*/subdir.lzh "$corpus"/lzh/lharc113/sfx.com; do
  [[ -f $f ]] && cp "$f" "$seeds/lzh_walk_fuzz/$(basename "$(dirname "$f")")-$(basename "$f")"
done

# --- the ZIP reader and its decoders -----------------------------------------
make_dir zip_reader_fuzz
for f in "$made"/*.zip "$made/sfx.exe"; do
  [[ -f $f ]] && cp "$f" "$seeds/zip_reader_fuzz/"
done
# Members of the corpus ZIPs as the expanders' inputs: the packed data behind
# the target's own small header (factor or flags, declared size / 16).
make_dir unshrink_fuzz
make_dir unreduce_fuzz
make_dir explode_fuzz
if have_corpus; then
  python3 - "$corpus/zip" "$seeds" <<'EOF' || true
import os, struct, sys, zipfile
source, seeds = sys.argv[1], sys.argv[2]
def zip_time(info):
    y, mo, d, h, mi, sec = info.date_time
    return ((h << 11) | (mi << 5) | (sec // 2), ((y - 1980) << 9) | (mo << 5) | d)
for name in sorted(os.listdir(source)):
    path = os.path.join(source, name)
    try:
        archive = zipfile.ZipFile(path)
    except Exception:
        continue
    data = open(path, 'rb').read()
    # The archive with only its small members, rewritten with their offsets
    # moved, for the ZIP reader: the big ones would only slow it down.
    local, central = b'', b''
    for info in archive.infolist():
        if info.compress_size > 40000 or info.header_offset > len(data):
            continue
        at = info.header_offset
        name_length, extra_length = struct.unpack('<HH', data[at + 26:at + 30])
        end = at + 30 + name_length + extra_length + info.compress_size
        central += (b'PK\x01\x02' + struct.pack('<HHHHHHIIIHHHHHII', info.create_version,
                    info.extract_version, info.flag_bits, info.compress_type,
                    *zip_time(info), info.CRC, info.compress_size, info.file_size,
                    len(info.orig_filename.encode('cp437', 'replace')), 0, 0, 0,
                    info.internal_attr, info.external_attr, len(local))
                    + info.orig_filename.encode('cp437', 'replace'))
        local += data[at:end]
    if central:
        count = central.count(b'PK\x01\x02')
        with open(os.path.join(seeds, 'zip_reader_fuzz', 'small-' + name), 'wb') as out:
            out.write(local + central + b'PK\x05\x06' + struct.pack('<HHHHIIH', 0, 0, count,
                      count, len(central), len(local), 0))
    for number, info in enumerate(archive.infolist()):
        at = info.header_offset
        if data[at:at + 4] != b'PK\x03\x04':
            continue
        name_length, extra_length = struct.unpack('<HH', data[at + 26:at + 30])
        start = at + 30 + name_length + extra_length
        packed = data[start:start + min(info.compress_size, 48000)]
        declared = struct.pack('<H', min(0xFFFF, (info.file_size + 15) // 16))
        method = info.compress_type
        if method == 1:
            target, head = 'unshrink_fuzz', declared
        elif 2 <= method <= 5:
            target, head = 'unreduce_fuzz', bytes([method - 2]) + declared
        elif method == 6:
            target, head = 'explode_fuzz', bytes([info.flag_bits & 0xFF]) + declared
        else:
            continue
        with open(os.path.join(seeds, target, '%s-%d' % (name, number)), 'wb') as out:
            out.write(head + packed)
EOF
fi
seed unshrink_fuzz tiny '\x10\x00\x41\x42\x43\x00\x01'
seed unreduce_fuzz tiny '\x03\x10\x00\x00\x00\x41\x42\x43'
seed explode_fuzz tiny '\x06\x10\x00\x01\x02\x03\x04\x05\x06'

# --- every format through the listing, its listings and its test -------------
make_dir archive_listing_fuzz
for f in "$made"/*.zip "$made"/*.arc "$made"/*.arj "$made"/*.lzh "$made/sfx.exe"; do
  [[ -f $f ]] && cp "$f" "$seeds/archive_listing_fuzz/"
done

# --- ARC ------------------------------------------------------------------------
make_dir arc_fuzz
for f in "$made"/*.arc $(have_corpus && ls "$corpus"/arc/* 2>/dev/null); do
  [[ -f $f ]] || continue
  { printf '\x00'; head -c 60000 "$f"; } >"$seeds/arc_fuzz/image-$(basename "$f")"
done
for method in 1 2 3 4 5 6 7 8 9; do
  seed arc_fuzz "method$method" "\\x$(printf '%02x' $((2 * (method - 1) + 1)))\\x40\\x00HELLO HELLO HELLO"
done

# --- ARJ -----------------------------------------------------------------------
make_dir arj_fuzz
for f in "$made"/*.arj; do
  [[ -f $f ]] || continue
  { printf '\x00'; cat "$f"; } >"$seeds/arj_fuzz/image-$(basename "$f")"
done
for method in 0 1 2 3 4; do
  seed arj_fuzz "method$method" "\\x$(printf '%02x' $((2 * method + 1)))\\x01\\x00HELLO HELLO HELLO"
done

# --- LZH names --------------------------------------------------------------
make_dir lzh_name_fuzz
for f in "$made"/*.lzh $(have_corpus && find "$corpus/lzh" "$corpus/hostile" -type f 2>/dev/null); do
  [[ -f $f ]] || continue
  head -c 512 "$f" >"$seeds/lzh_name_fuzz/$(basename "$(dirname "$f")")-$(basename "$f")"
done
seed lzh_name_fuzz plain 'GAMES\\PLAY.EXE'

# --- volumes ---------------------------------------------------------------
make_dir volume_fuzz
if command -v mformat >/dev/null && command -v mcopy >/dev/null; then
  img=$seeds/volume_fuzz/floppy-160k
  mformat -C -i "$img" -f 160 -v SEED :: && printf 'GAME.ZIP A game\r\n' >"$scratch/dirlist" &&
    mcopy -i "$img" "$scratch/dirlist" ::-DIRLIST && mmd -i "$img" ::SUB &&
    mcopy -i "$img" "$scratch/dirlist" ::SUB/A.TXT || true
fi
if command -v zip >/dev/null; then
  (cd "$scratch" && zip -q -r "$seeds/volume_fuzz/disk.zip" dirlist) || true
fi
if command -v xorriso >/dev/null; then
  mkdir -p "$scratch/cd/DISK01" && printf 'X\r\n' >"$scratch/cd/DISK01/-DIRLIST"
  xorriso -as mkisofs -iso-level 1 -no-pad -o "$seeds/volume_fuzz/cd.iso" "$scratch/cd" >/dev/null 2>&1 || true
fi

# --- disk set names, one file name a line ---------------------------------------
seed disk_set_fuzz numbered 'DISK1.IMG\nDISK2.IMG\nDISK3.IMG\nREADME.TXT'
seed disk_set_fuzz bracketed 'Game (1993)(Maker)(Disk 1 of 3).img\nGame (1993)(Maker)(Disk 2 of 3).img\nGame (1993)(Maker)(Disk 3 of 3).IMG'
seed disk_set_fuzz mixed 'GAME_01.IMA\ngame_2.ima\nGAME_02.IMA\nGAME3.IMA\nOTHER1.DSK\nX.VFD'

# --- Rock Ridge and Joliet on their own: [area length] area, then blocks --------
python3 - "$seeds/iso_extensions_fuzz" <<'PY'
import os, struct, sys
out = sys.argv[1]
os.makedirs(out, exist_ok=True)
def entry(sig, data): return sig + bytes([4 + len(data), 1]) + data
def both(v): return struct.pack('<I', v) + struct.pack('>I', v)
def ce(block, offset, length): return entry(b'CE', both(block) + both(offset) + both(length))
tail = entry(b'NM', b'\x00' + b'end.txt')
area = entry(b'NM', b'\x01' + b'a-long-') + entry(b'RE', b'') + entry(b'CL', both(3)) + ce(0, 100, len(tail))
block = bytearray(2048)
block[100:100 + len(tail)] = tail
loop = entry(b'NM', b'\x01x') + ce(0, 400, 28 + 6)
block[400:400 + len(loop)] = loop
joliet = 'Long Name.txt;1'.encode('utf-16-be')
for name, data in (('continued', bytes([len(area)]) + area + bytes(block)),
                   ('sharing', bytes([7]) + b'SP\x07\x01\xbe\xef\x00' + joliet),
                   ('joliet', bytes([0]) + joliet + '\U0001F600'.encode('utf-16-be'))):
    with open(os.path.join(out, name), 'wb') as f:
        f.write(data)
PY

# --- catalogues ---------------------------------------------------------------
seed catalogue_fuzz crlf 'GAME.ZIP A space game\r\n  continued\r\n|PART1.ZIP\r\n|PART2.ZIP\r\n'
seed catalogue_fuzz mixed 'AB\nCD\r\nEF\rGH\r\r\nIJ'
seed catalogue_fuzz endmarks 'AB\x1aCD\r\n\x1a\x1a\x1a'
seed catalogue_fuzz cr-last 'AB\rCD\r'
seed catalogue_fuzz empty ''
{ printf '\x1a'; printf 'Q%.0s' {1..300}; printf '\r\nZ\r\n'; } >"$seeds/catalogue_fuzz/endmark-first"
{ printf 'X%.0s' {1..255}; printf '\r\nNEXT\r\n'; } >"$seeds/catalogue_fuzz/cr-at-256"
python3 -c "import sys; sys.stdout.write('L' * 32770 + '\r\nTAIL\r\n')" \
  >"$seeds/catalogue_fuzz/longer-than-a-text"

# --- catalogue lines ------------------------------------------------------------
i=0
for line in 'GAME     A space game' 'CHESS12   A chess game' '   continued description' \
            '|PART1.ZIP first part' '| PART1.ZIP' 'A long description (DISKINFO.TXT)' \
            '(README)' 'x)' 'Disk notes (A)' 'Disk notes ()' 'ABCDEFGHIJKLM rest' \
            'ABCDEFGHIJKL rest' 'VERYLONGNAME.ZIP' 'README.DOC' 'game*' 'SUB\*.*' \
            'Odd (name with blank)'; do
  seed entry_fuzz "line$((i++))" '%s' "$line"
done

# --- DOS paths (the first is made current, then the second is used; @@ stands
# for the byte 1 between them) ----------------------------------------------------
i=0
for path in 'A:\GAMES\PLAY.EXE' '..\..\OUTDIR\SECRET.TXT' 'LINKIN\PLAY.EXE' \
            'B:TOA\README.TXT' 'OUTABS\SECRET.TXT' 'GAMES\UP\SECRET.TXT' '*.*' \
            'GAMES@@..\..\*.*' 'LONGFO~1\*.*' 'B:\B1\GAMESA@@B:PLAY.EXE' \
            'DEEPIN@@X.DOC' 'readme.txt' 'NEWDIR' 'GAMES\SELF\SELF\PLAY.EXE' \
            'outlower\HIDDEN.TXT' 'OUTFILE' 'LOOP\X' 'DANGLE'; do
  path=${path//\\/\\\\}
  seed path_fuzz "path$((i++))" "${path//@@/\\x01}"
done
cat >"$scratch/path.dict" <<'EOF'
"\\"
"/"
".."
"."
"A:"
"B:"
"C:"
"*.*"
"?"
"\x01"
"\x00"
"GAMES"
"LINKIN"
"LINKFILE"
"DEEPIN"
"OUTDIR"
"OUTABS"
"OUTFILE"
"UP"
"SELF"
"TOB"
"TOA"
"B1"
"GAMESA"
"DANGLE"
"LOOP"
"outlower"
"outside"
"SECRET.TXT"
"README.TXT"
"PLAY.EXE"
"LONGFO~1"
"~1"
EOF

# --- key sequences ----------------------------------------------------------------
i=0
for keys in 'abc\r' '\x1b[A\x1b[B\x1b[5~\x1b[6~' '\x1bOP\x1bOQ\x1b[15~\x1b[21~' \
            '\x1b[1;5C\x1b[1;2P\x1b[5;5~' '\x1b\x1b[A\x1bx\x1b1' '\xc3\xa9\xe2\x94\x80' \
            '\x1b[[A\x1b[Z\x1bOM\x1bOp' '\x1b' '\x1bO' '\x03\x00\x7f\x08\t'; do
  seed key_decoder_fuzz "keys$((i++))" "\\x$(printf '%02x' $((i * 37 % 256)))$keys"
done
cat >"$scratch/terminal.dict" <<'EOF'
"\x1b"
"\x1b["
"\x1bO"
"\x1b]"
"\x1bP"
"\x1b\\"
"\x1b[["
";"
";5"
"~"
"$"
"^"
"\x07"
"\x9b"
"\xc2\x9b"
"\xe2\x86\x90"
"\xc3\xa9"
"\xe2\x94\x80"
"\xf0\x9f\x98\x80"
EOF

# --- screen operations: op byte, then its values -----------------------------------
seed teletype_fuzz print '\x00\x0cHello\tWorld\r\n'
seed teletype_fuzz scroll '\x03\x19\x00\x50\x00\x00\x05A\r\n\x07\x08'
seed teletype_fuzz puttext-row0 '\x01\x00\x00\x01\x00\x70\x00\x10NO MATCH MESSAGE'
seed teletype_fuzz puttext-past-end '\x01\x19\x00\x46\x00\x07\x00\x20ABCDEFGHIJKLMNOPQRSTUVWXYZ012345'
seed teletype_fuzz puttext-negative '\x02\xff\xff\xff\xff\xfe\xff\xff\xff\x07\x00\x08ABCDEFGH'
seed teletype_fuzz clear-line '\x04\x05\x06line'

# --- child output ------------------------------------------------------------------
i=0
for out in 'Extracting: GAME.EXE\r\n' '\x1b[31mred\x1b[0m\x1b[2J\x1b[H' \
           '\x1b]0;title\x07\x1bP1$r\x1b\\' '\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90 \xe2\x86\x90' \
           '\x82\xff\xc0\x80\xed\xa0\x80' '\xc2\x9b2J\xc2\x9d0;x\x07' '\x1b(B\x1bc\x1b#8' \
           'a\x1b[1\x18b\x1b[2\x1ac'; do
  seed child_output_fuzz "out$((i++))" "\\x$(printf '%02x' $((i * 53 % 256)))$out"
done

# --- per-target options ------------------------------------------------------------
declare -A options=(
  [catalogue_fuzz]="-max_len=70000"
  [entry_fuzz]="-max_len=400"
  [path_fuzz]="-max_len=200 -dict=$scratch/path.dict"
  [key_decoder_fuzz]="-max_len=256 -dict=$scratch/terminal.dict"
  [child_output_fuzz]="-max_len=2048 -dict=$scratch/terminal.dict"
  [teletype_fuzz]="-max_len=8192"
)

# --- run ---------------------------------------------------------------------------
corpora=${DISKMENU_FUZZ_KEEP:-$scratch/corpus}
how="for ${seconds}s each"
if [[ ${DISKMENU_FUZZ_SEEDS_ONLY:-} == 1 ]]; then
  options_all="-runs=0"
  how="over their seeds only"
else
  options_all="-max_total_time=$seconds"
fi
run_one() {
  local target=$1
  mkdir -p "$corpora/$target" "$scratch/findings/$target" "$scratch/tmp/$target" \
           "$scratch/work/$target" "$seeds/$target"
  # shellcheck disable=SC2086
  (cd "$scratch/work/$target" &&
     TMPDIR="$scratch/tmp/$target" "$build/fuzz/$target" \
       $options_all -timeout=30 -rss_limit_mb=4096 -print_final_stats=1 \
       -artifact_prefix="$scratch/findings/$target/" ${options[$target]:-} \
       "$corpora/$target" "$seeds/$target") >"$scratch/$target.log" 2>&1 || true
}

echo "== running ${#targets[@]} targets $how, $jobs at a time"
running=0
for target in "${targets[@]}"; do
  if ((running >= jobs)); then
    wait -n || true
    ((running--))
  fi
  run_one "$target" &
  ((++running))
done
wait

# --- report --------------------------------------------------------------------------
found=0
printf '\n%-20s %12s %8s %8s  %s\n' target executions cov ft findings
for target in "${targets[@]}"; do
  log=$scratch/$target.log
  execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || true)
  cov=$(grep -o ' cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || true)
  ft=$(grep -o ' ft: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*$' || true)
  mapfile -t findings < <(find "$scratch/findings/$target" -type f \
      \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' -o -name 'oom-*' \) | sort)
  summary=none
  if ((${#findings[@]} > 0)); then
    found=1
    summary="${#findings[@]}: ${findings[*]}"
    reason=$(grep -m1 -E 'invariant violated|ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error' "$log" || true)
    [[ -n $reason ]] && summary+=" ($reason)"
  elif ! grep -q 'stat::number_of_executed_units' "$log"; then
    found=1
    summary="the target did not finish: see $log"
  fi
  printf '%-20s %12s %8s %8s  %s\n' "$target" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$summary"
done

rm -rf "$scratch/tmp"
if ((found)); then
  echo "findings: kept in $scratch"
  exit 1
fi
rm -rf "$scratch"
exit 0
