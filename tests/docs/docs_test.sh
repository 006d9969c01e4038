#!/usr/bin/env bash
# The manual pages and the README's figures, against the programs themselves:
# each page renders without a warning; its options are those the completion
# offers and the usage lists, its version the program's, and its keys those
# the program's question names; the sizes given for
# each size option are those of files that the programs write.
#   docs_test.sh SOURCE_DIR PIXMAR PIXMAR_MONO
set -uo pipefail
source_dir=$1
declare -A program=([pixmar]=$2 [pixmar-mono]=$3)
source "$source_dir/tests/support/checks.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source "$source_dir/completions/pixmar.bash"
read -r -a options <<<"$_pixmar_options"

# render PAGE: the page as man shows it, 80 columns wide; its warnings to $work/warnings.
render() {
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$1" 2>"$work/warnings"
}

# section TEXT TITLE: the lines of the rendered section TITLE.
section() {
    awk -v title="$2" '/^[^ ]/ { inside = ($0 == title) ; next } inside' <<<"$1"
}

for name in pixmar pixmar-mono; do
    # The keys that answer, as the program's own question names them (the
    # sample has undecided values under "/c"; the input ends after the first).
    cp "$source_dir/samples/sample.bmp" "$work/question.bmp"
    question=$(cd "$work" && "${program[$name]}" question /c </dev/null 2>&1 >/dev/null)
    keys=$(grep -o '[0-9] = ' <<<"$question" | cut -c1 | tr '\n' ' ')
    [[ -n $keys ]] || fail "$name: no question asked: $question"

    # The options that the usage lists are those the completion offers (and,
    # below, those the pages describe); the version is the pages' too.
    usage=$("${program[$name]}" --help)
    expectEqual "$name --help: exit code" 0 $?
    expectEqual "$name --help: the completion's options" \
        "$(printf '%s\n' "${options[@]}" | LC_ALL=C sort -u)" \
        "$(grep -oE '(^| )/[0-9a-z-]+' <<<"$usage" | tr -d ' ' | LC_ALL=C sort -u)"
    version=$("${program[$name]}" --version)
    expectContains "$name --help: more pictures" "$usage" "Usage : $name IMAGE [IMAGE...] [/options]"

    for page in "$source_dir/docs/man/$name.1" "$source_dir/docs/man/fr/$name.1"; do
        what=${page#"$source_dir/"}
        text=$(render "$page")
        expectEqual "$what: man warnings" "" "$(cat "$work/warnings")"
        expectEqual "$what: groff warnings" "" \
            "$(groff -k -man -Tutf8 -ww -z "$page" 2>&1)"
        expectContains "$what: name line" "$text" "$name - "
        expectContains "$what: version" "$(section "$text" OPTIONS)" "$version"
        # Several pictures, as the usage says: the synopsis repeats the picture.
        word=picture
        [[ $page == */fr/* ]] && word=image
        expectContains "$what: more pictures" "$(section "$text" SYNOPSIS | tr -s ' \n' '  ')" \
            "$name $word [$word...]"

        keysTitle=KEYS
        [[ $page == */fr/* ]] && keysTitle=TOUCHES
        optionText=" $(section "$text" OPTIONS | tr -s ' \n,' '   ') "
        for option in "${options[@]}" --help -h --version -V; do
            expectContains "$what: option $option" "$optionText" " $option "
        done
        listed=$(section "$text" "$keysTitle" | grep -oE '^       [0-9] ' | tr -d ' ' | tr '\n' ' ')
        expectEqual "$what: keys" "$keys" "$listed"
    done
done

# The sizes, from real files: the .gfx as written, and the object on the
# calculator, which the GROB format makes 10 bytes (prolog, length, height and
# width, five nibbles each) and then each row, of either plane, padded to
# whole bytes.
cp "$source_dir/samples/sample.bmp" "$work/sizes.bmp"
readme=$(cat "$source_dir/README.md")
for scheme in 1 2 3 4 5; do
    row=""
    for name in pixmar pixmar-mono; do
        (cd "$work" && "${program[$name]}" sizes "/$scheme" /c /a </dev/null >/dev/null) ||
            fail "$name /$scheme: conversion failed"
        file=$(stat -c %s "$work/sizes.gfx")
        read -r width height < <(head -c 40 "$work/sizes.gfx" | tr '\r' '\n' |
            sed -n 's/^GROB \([0-9]*\) \([0-9]*\) .*/\1 \2/p')
        object=$((10 + (width + 7) / 8 * height))
        planes=1 plane='' plan=''
        [[ $name == pixmar ]] && planes=2 plane=' per plane' plan=' par plan'
        size="$width\\(mu$((height / planes))"
        expectContains "$name.1: sizes of /$scheme" "$(cat "$source_dir/docs/man/$name.1")" \
            $'.B /'"$scheme"$'\n'"$size$plane: the file $file bytes, the object $object bytes."
        expectContains "fr/$name.1: sizes of /$scheme" \
            "$(cat "$source_dir/docs/man/fr/$name.1")" \
            $'.B /'"$scheme"$'\n'"$size$plan : fichier de $file octets, objet de $object octets."
        row+=" $file | $object |"
        [[ $name == pixmar ]] && rowSize="$width × $((height / 2))"
    done
    readmeRow=$(grep -F "| \`/$scheme\`" <<<"$readme" | grep -F "| $rowSize |")
    expectContains "README: sizes of /$scheme" "$readmeRow" "|$row"
done

# The line that the README's first run ends with, as a terminal shows it.
cp "$source_dir/samples/photo.jpg" "$work/photo.jpg"
summary=$(cd "$work" && env -u DISPLAY -u WAYLAND_DISPLAY TERM=dumb \
    script -qec "'${program[pixmar]}' photo.jpg /d" /dev/null </dev/null 2>&1 |
    grep -a 'photo.gfx' | sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' | tr -d '\r')
expectContains "README: the first run's last line" "$readme" $'\n    '"$summary"$'\n'

# The README's pictures: each one it shows is in docs/pictures/, and each one
# there is shown and made by scripts/make-readme-pictures.sh.
shown=$(grep -oE 'docs/pictures/[a-z-]+\.png' "$source_dir/README.md" | LC_ALL=C sort -u)
stored=$(cd "$source_dir" && ls docs/pictures/*.png 2>/dev/null | LC_ALL=C sort)
expectEqual "README pictures" "$stored" "$shown"
script=$(cat "$source_dir/scripts/make-readme-pictures.sh")
for picture in $stored; do
    name=${picture##*/}
    case $name in
        gallery-*) made="gallery ${name#gallery-}" made=${made%.png}" " ;;
        *) made="/$name\"" ;;
    esac
    expectContains "$name: made by the script" "$script" "$made"
done

finishChecks
