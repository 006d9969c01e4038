#!/usr/bin/env bash
# Writes the seed corpus of picture_fuzz into fuzz/corpus/picture_fuzz/: small
# pictures made by ImageMagick (8-bit, RLE8, 4-bit, 1-bit, 24-bit, other
# headers, truncated, too narrow), each behind the few bytes that choose the
# build, the key, the options and the answers (tests/support/FuzzCase.h).
# The seeds are kept in the repository; run this again only to remake them.
set -euo pipefail
cd "$(dirname "$0")/.."
out=fuzz/corpus/picture_fuzz
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

# Pictures, as few rows as show each kind.
im() { convert "$@"; }
im -seed 7 -size 320x4 plasma:fractal -colors 256 -compress None "BMP3:$work/plasma8.bmp"
im -seed 7 -size 320x4 plasma:fractal -colors 256 "BMP3:$work/plasma-rle8.bmp"
im -seed 7 -size 320x4 plasma:fractal -colors 16 -compress None "BMP3:$work/plasma4.bmp"
im -seed 7 -size 320x4 plasma:fractal -monochrome "BMP3:$work/plasma1.bmp"
im -seed 7 -size 320x2 plasma:fractal -type TrueColor "BMP3:$work/plasma24.bmp"
im -seed 7 -size 320x4 plasma:fractal -colors 256 -compress None -define bmp:format=bmp4 \
  "BMP:$work/plasma8-v4.bmp"
im -size 4x320 gradient:black-white -rotate 90 -colors 256 -compress None "BMP3:$work/ramp8.bmp"
im -seed 3 -size 640x3 plasma:fractal -colors 256 -compress None "BMP3:$work/wide8.bmp"
im -seed 5 -size 1280x2 plasma:fractal -colors 256 -compress None "BMP3:$work/huge8.bmp"
im -seed 9 -size 320x24 plasma:fractal -colors 256 -compress None "BMP3:$work/tall8.bmp"
im -seed 7 -size 100x4 plasma:fractal -colors 256 -compress None "BMP3:$work/narrow8.bmp"
head -c 1700 "$work/plasma8.bmp" >"$work/cut8.bmp"
head -c 40 "$work/plasma8.bmp" >"$work/cut-header.bmp"
# Grey bytes of a real picture, to fill made pictures from.
im -seed 11 -size 64x16 plasma:fractal -colorspace Gray -depth 8 "gray:$work/grey.raw"

# seed NAME MODE KEY N OPTIONS ANSWERS FILE: the key arrives at servicing 1 + N.
seed() {
  local name=$1 mode=$2 key=$3 n=$4 options=$5 answers=$6 file=$7
  {
    printf "\\x$(printf %02x "$mode")\\x$(printf %02x "$key")"
    printf "\\x$(printf %02x $((n & 255)))\\x$(printf %02x $((n >> 8)))"
    printf '%s\n%s\n' "$options" "$answers"
    cat "$file"
  } >"$out/$name"
}
made() { echo $((2 | ($1 << 2) | (($2 - 1) << 5) | ${3:-0})); }  # width index, rows, build

seed plasma8-ca 0 0 0 "/c /a" "" "$work/plasma8.bmp"
seed plasma8-questions 0 0 0 "" "1234" "$work/plasma8.bmp"
seed plasma8-mono 1 0 0 "/s /c /a /t" "123" "$work/plasma8.bmp"
seed plasma8-escape 0 27 300 "/c /p" "12" "$work/plasma8.bmp"
seed ramp8-thresholds 0 0 0 "/1 /c /a-3 /g" "" "$work/ramp8.bmp"
seed ramp8-mono-pattern 1 0 0 "/2 /c /p" "2" "$work/ramp8.bmp"
seed wide8 0 0 0 "/4 /c /a /p" "" "$work/wide8.bmp"
seed huge8-mono 1 0 0 "/c /a" "" "$work/huge8.bmp"
seed tall8 0 50 100 "/3 /s" "4321" "$work/tall8.bmp"
seed plasma-rle8 0 0 0 "/c /a" "" "$work/plasma-rle8.bmp"
seed plasma4 0 0 0 "/c /a" "" "$work/plasma4.bmp"
seed plasma1 1 0 0 "/c /a" "" "$work/plasma1.bmp"
seed plasma24 0 0 0 "/c /a" "" "$work/plasma24.bmp"
seed plasma8-v4 0 0 0 "/c /a" "" "$work/plasma8-v4.bmp"
seed narrow8 0 0 0 "/c /a" "" "$work/narrow8.bmp"
seed cut8 0 0 0 "/c /a" "" "$work/cut8.bmp"
seed cut-header 0 0 0 "" "" "$work/cut-header.bmp"
seed made320-ca "$(made 0 4)" 0 0 "/c /a" "" "$work/grey.raw"
seed made640-questions "$(made 1 2)" 0 0 "/4" "1234" "$work/grey.raw"
seed made1280-mono "$(made 5 1 1)" 0 0 "/s /c /a /p" "" "$work/grey.raw"
seed made2560-mono "$(made 6 1 1)" 27 2000 "/c" "3" "$work/grey.raw"
seed made336-escape "$(made 7 3)" 27 16000 "/a2 /c /t" "" "$work/grey.raw"
ls -l "$out"
