#!/usr/bin/env bash
# Writes the seed corpus of import_fuzz, fuzz/corpus/import_fuzz/: a small
# picture (24 x 16, a gradient, a red disc, a transparent corner where the
# format has alpha) in every format and variant the import reads, made by
# ImageMagick and by a few byte edits of its BMPs. Each seed is one byte, the
# size scheme, followed by the file.
#   fuzz/make-import-corpus.sh
set -euo pipefail
cd "$(dirname "$0")"
out=corpus/import_fuzz
rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

picture=(-size 24x16 gradient:white-black -fill red -draw 'circle 12,8 12,3')
alpha=(-alpha set -fill none -draw 'color 0,0 floodfill')
n=0
# seed NAME FORMAT [convert options...]: the picture written as FORMAT
seed() {
  local name=$1 format=$2
  shift 2
  convert "${picture[@]}" "$@" "$format:$work/file"
  printf "\\x$(printf %02x $((n % 4)))" >"$out/$name"
  cat "$work/file" >>"$out/$name"
  n=$((n + 1))
}

seed png-grey1 PNG -colorspace Gray -depth 1
seed png-grey2 PNG -colorspace Gray -depth 2
seed png-grey4 PNG -colorspace Gray -depth 4
seed png-grey8 PNG -colorspace Gray -depth 8
seed png-grey16 PNG -colorspace Gray -depth 16
seed png-grey-alpha PNG "${alpha[@]}" -type GrayscaleAlpha
seed png-palette PNG8
seed png-palette-trns PNG8 "${alpha[@]}"
seed png-rgb PNG24
seed png-rgb16 PNG48
seed png-rgba PNG32 "${alpha[@]}"
seed png-rgba16 PNG64 "${alpha[@]}"
seed png-interlaced PNG24 -interlace PNG
seed jpeg-baseline JPEG -quality 90
seed jpeg-progressive JPEG -interlace Plane
seed jpeg-grey JPEG -colorspace Gray
seed jpeg-cmyk JPEG -colorspace CMYK
seed jpeg-exif6 JPEG -orient RightTop
seed jpeg-420 JPEG -sampling-factor 2x2
seed gif GIF
seed gif-transparent GIF "${alpha[@]}"
seed gif-interlaced GIF -interlace GIF
seed gif-two-frames GIF \( +clone -negate \) -delay 10
seed webp-lossy WEBP -quality 80
seed webp-lossless WEBP -define webp:lossless=true
seed webp-alpha WEBP "${alpha[@]}"
seed webp-two-frames WEBP \( +clone -negate \) -delay 10 -define webp:lossless=true
seed bmp-rle8 BMP3 -type Palette -compress RLE
seed bmp-8 BMP3 -type Palette -compress None
seed bmp-4 BMP3 -colors 16 -type Palette -compress None
seed bmp-1 BMP3 -monochrome -compress None
seed bmp-24 BMP3 -type TrueColor -compress None
seed bmp-v5-32 BMP "${alpha[@]}" -type TrueColorAlpha
seed bmp-os2 BMP2 -type TrueColor
seed pbm PBM
seed pbm-plain PBM -compress None
seed pgm PGM
seed pgm-plain PGM -compress None
seed pgm-16 PGM -depth 16
seed ppm PPM
seed ppm-plain PPM -compress None
seed pam PAM "${alpha[@]}"

# A 24-bit BMP stored top-down: the height negated, the rows in the other order.
python3 - "$out" <<'PY'
import struct, sys
out = sys.argv[1]
bmp = open(out + "/bmp-24", "rb").read()[1:]
offset, = struct.unpack_from("<I", bmp, 10)
width, height = struct.unpack_from("<ii", bmp, 18)
row = (width * 3 + 3) // 4 * 4
rows = [bmp[offset + r * row: offset + (r + 1) * row] for r in range(height)]
top_down = bytearray(bmp[:offset]) + b"".join(reversed(rows))
struct.pack_into("<i", top_down, 22, -height)
open(out + "/bmp-24-top-down", "wb").write(b"\x02" + bytes(top_down))
# The same file cut in the middle of its pixels.
open(out + "/bmp-24-cut", "wb").write(b"\x03" + bmp[: offset + row * height // 2])
PY
echo "$(ls "$out" | wc -l) seeds in fuzz/$out"
