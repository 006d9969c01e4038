#!/usr/bin/env bash
# Runs the Release programs of an earlier revision and of this tree side by
# side, on the same pictures with the same options and answers, and compares
# everything each run leaves: every file it writes (.gfx, .gfx.png), its
# standard output, its standard error and its exit code.
#
#   scripts/compare-builds.sh BASE_REV [NEW_REV]
#
# BASE_REV (and NEW_REV, when given) is built in a temporary worktree; without
# NEW_REV the working tree is built, in build-compare/new. Both are built as the
# package is (Release, the C++ runtime linked in). The runs are kept in
# build-compare/runs/{base,new}/CASE/ (work/ holds the picture and what the run
# wrote); the cases that differ are listed in build-compare/report.txt, each
# with what differs. Exit 0 when every case is the same, 1 when one differs.
#
# The pictures: the classic sample (by its short name and by its full name),
# the photo, a PNG made from it, and classic BMPs of other sizes, made here:
# 330 x 200 (rows padded), 336 x 250, 400 x 300, 640 x 480, 960 x 300,
# 1280 x 201, 320 x 150 (its information block is asked about) and 400 x 1.
# Each through both programs with every option set below, answered from
# standard input; then a few runs on their own: the banner, --help, --version,
# a picture that is missing, a directory, an option word for a name, Escape
# and unknown keys among the answers, no answer at all.
#
# Settings, from the environment: COMPARE_JOBS=$(nproc) compile jobs.
set -euo pipefail
if (($# < 1 || $# > 2)); then
  echo "usage : scripts/compare-builds.sh RÉVISION_DE_BASE [NOUVELLE_RÉVISION]" >&2
  exit 2
fi
cd "$(dirname "$0")/.."
root=$PWD
base_rev=$(git rev-parse --verify "$1^{commit}")
new_rev=""
(($# == 2)) && new_rev=$(git rev-parse --verify "$2^{commit}")
jobs=${COMPARE_JOBS:-$(nproc)}
out=$root/build-compare
tmp=$(mktemp -d)
worktrees=()
cleanup() {
  for w in "${worktrees[@]}"; do git -C "$root" worktree remove --force "$w" >/dev/null 2>&1 || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT

# build SOURCE_DIR BUILD_DIR: the two programs and the modules they load.
build() {
  cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release -DPIXMAR_TESTS=OFF -DPIXMAR_BENCHMARKS=OFF \
    >"$2.configure.log" 2>&1 || { cat "$2.configure.log" >&2; exit 1; }
  cmake --build "$2" --target pixmar pixmar-mono -j"$jobs" >"$2.build.log" 2>&1 ||
    { tail -40 "$2.build.log" >&2; exit 1; }
}
# checkout REV DIR: REV in a temporary worktree at DIR.
checkout() {
  git -C "$root" worktree add --detach "$2" "$1" >/dev/null 2>&1
  worktrees+=("$2")
}

mkdir -p "$out"
rm -rf "$out/runs" "$out/pictures"
echo "== base: $(git log -1 --format='%h %s' "$base_rev")"
checkout "$base_rev" "$tmp/base-src"
build "$tmp/base-src" "$tmp/base-build"
base_bin=$tmp/base-build
if [[ -n $new_rev ]]; then
  echo "== new: $(git log -1 --format='%h %s' "$new_rev")"
  checkout "$new_rev" "$tmp/new-src"
  build "$tmp/new-src" "$tmp/new-build"
  new_bin=$tmp/new-build
else
  echo "== new: the working tree ($(git log -1 --format='%h %s'), $(git status --porcelain -uno | wc -l) files changed)"
  mkdir -p "$out/new"
  build "$root" "$out/new"
  new_bin=$out/new
fi

# The pictures, the same files for both sides.
pictures=$out/pictures
mkdir -p "$pictures"
cp samples/sample.bmp samples/photo.jpg "$pictures/"
convert samples/photo.jpg -resize 240x180 -define png:exclude-chunks=date,time "$pictures/photo.png"
# classic W H FILE: an uncompressed 8-bit BMP with a 40-byte header, a palette
# of colours (not greys, so that "/c" has work) and a pattern of every index.
classic() {
  perl -e '
    my ($w, $h, $file) = @ARGV;
    my $stride = ($w + 3) & ~3;
    open(my $o, ">", $file) or die;
    binmode $o;
    print $o pack("A2VvvV", "BM", 1078 + $stride * $h, 0, 0, 1078);
    print $o pack("VVVvvVVVVVV", 40, $w, $h, 1, 8, 0, $stride * $h, 2835, 2835, 256, 0);
    print $o pack("CCCC", ($_ * 7) & 255, 255 - $_, $_, 0) for 0 .. 255;
    for my $y (0 .. $h - 1) {
      print $o join("", map { chr((($_ * 3 + $y * 5) ^ (($_ * $y) >> 6)) & 255) } 0 .. $w - 1),
               "\0" x ($stride - $w);
    }' "$1" "$2" "$3"
}
odd=(330x200 336x250 400x300 640x480 960x300 1280x201 320x150 400x1)
for size in "${odd[@]}"; do classic "${size%x*}" "${size#*x}" "$pictures/odd$size.bmp"; done

# The answers: enough keys for every question of these pictures, all four
# levels in turn (pixmar-mono reads "4" as a key that keeps the last choice).
answers=$tmp/answers
for ((i = 0; i < 600; ++i)); do printf '1234'; done >"$answers"
printf '12\0334321' >"$tmp/escape"
printf '9x1z2q34%.0s' {1..50} >"$tmp/unknown"
: >"$tmp/none"

# run SIDE CASE PICTURE|- STDIN ARGS...: one run in a directory of its own,
# with a copy of PICTURE, headless (standard input a file, no display).
run() {
  local side=$1 case=$2 picture=$3 stdin=$4
  shift 4
  local dir=$out/runs/$side/$case bin
  [[ $side == base ]] && bin=$base_bin || bin=$new_bin
  local program=$bin/${case%%__*}
  mkdir -p "$dir/work"
  [[ $picture != - ]] && cp "$pictures/$picture" "$dir/work/"
  set +e
  (cd "$dir/work" && env -u DISPLAY -u WAYLAND_DISPLAY TERM=dumb LC_ALL=C.UTF-8 \
    timeout 120 "$program" "$@" <"$stdin" >"$dir/stdout" 2>"$dir/stderr")
  echo $? >"$dir/exit"
  set -e
}

option_sets=(
  "/c /a" "/d" "/c /a /t" "/c /a /g" "/s /c /a" "/c /a-3" "/c /a4" "/d /a-2" "/d /t"
  "/1 /c /a" "/2 /c /a" "/4 /c /a" "/3 /d" "/1 /d" "/4 /d" "/p /c /a" "/v /c /a" "/v /d"
  "/f /c /a" "/c" "/s /c" "/p /c" ""
  "/e" "/e /g" "/e /a-3" "/1 /e" "/2 /e" "/4 /e" "/5 /e" "/v /e"
)
cases=()
# add CASE PICTURE|- STDIN ARGS...
add() { cases+=("$(printf '%q ' "$@")"); }
for program in pixmar pixmar-mono; do
  # The classic BMPs also by their short name, as their scripts name them.
  for picture in sample sample.bmp photo.jpg photo.png "${odd[@]/#/odd}"; do
    file=$picture
    [[ $picture != *.* ]] && file=$picture.bmp
    for options in "${option_sets[@]}"; do
      name=${options// /}
      name=${name//\//-}
      # shellcheck disable=SC2086  # the options are words
      add "${program}__${picture}__${name:-none}" "$file" "$answers" "$picture" $options
    done
  done
  add "${program}__banner" - "$tmp/none"
  add "${program}__help" - "$tmp/none" --help
  add "${program}__version" - "$tmp/none" --version
  add "${program}__missing" - "$tmp/none" nothere.jpg /c /a
  add "${program}__missing-classic" - "$tmp/none" nothere /c /a
  add "${program}__option-for-name" photo.jpg "$tmp/none" /c /a photo.jpg
  add "${program}__escape-answer" sample.bmp "$tmp/escape" sample /c
  add "${program}__unknown-keys-p" sample.bmp "$tmp/unknown" sample /p /c
  add "${program}__no-answer" sample.bmp "$tmp/none" sample /c
  add "${program}__words-without-option" sample.bmp "$answers" sample -c -a /z /c /a
done

for side in base new; do
  for c in "${cases[@]}"; do
    eval "set -- $c"
    run "$side" "$@"
  done
done
# A directory named like a picture: in each run's own directory.
for side in base new; do
  for program in pixmar pixmar-mono; do
    dir=$out/runs/$side/${program}__directory
    mkdir -p "$dir/work/dir.jpg"
    bin=$base_bin
    [[ $side == new ]] && bin=$new_bin
    set +e
    (cd "$dir/work" && env -u DISPLAY -u WAYLAND_DISPLAY TERM=dumb LC_ALL=C.UTF-8 \
      "$bin/$program" dir.jpg /c /a </dev/null >"$dir/stdout" 2>"$dir/stderr")
    echo $? >"$dir/exit"
    set -e
  done
done

echo "== $((${#cases[@]} + 2)) cases on each side"

# What differs, case by case: each file of either side that the other lacks
# or holds otherwise.
report=$out/report.txt
same=0 differ=0
: >"$report"
for dir in "$out"/runs/base/*/; do
  case=$(basename "$dir")
  differences=()
  while IFS= read -r file; do
    if [[ ! -e $out/runs/base/$case/$file ]]; then
      differences+=("$file (new only)")
    elif [[ ! -e $out/runs/new/$case/$file ]]; then
      differences+=("$file (base only)")
    elif ! cmp -s "$out/runs/base/$case/$file" "$out/runs/new/$case/$file"; then
      differences+=("$file")
    fi
  done < <(cd "$out/runs" && find base/"$case" new/"$case" -type f -printf '%P\n' | LC_ALL=C sort -u)
  if ((${#differences[@]} == 0)); then
    same=$((same + 1))
  else
    differ=$((differ + 1))
    echo "$case: ${differences[*]}" >>"$report"
  fi
done
echo "== $same cases the same, $differ different (build-compare/report.txt)"
cat "$report"
((differ == 0))
