# The programs of an installed tree, run from where they were installed: the
# banner; a conversion and an import, each writing the same file as the build
# tree's programs; the modules loaded from their installed place, not from the
# build tree. Sourced by the install and package tests, after checks.sh.

# checkInstalledRuns WHAT BINDIR BUILD_DIR SOURCE_DIR WORK MODULE...
# (each MODULE an absolute path in the installed tree)
checkInstalledRuns() {
    local what=$1 bindir=$2 build_dir=$3 source_dir=$4 work=$5
    shift 5
    local module window='' codecs=''
    for module in "$@"; do
        case ${module##*/} in
            pixmar-window.so) window=$module ;;
            pixmar-jpeg.so) codecs=$module ;;
        esac
    done
    local run=$work/runs name out status
    rm -rf "$run"
    mkdir -p "$run/installed" "$run/built"
    for dir in installed built; do
        cp "$source_dir/samples/sample.bmp" "$run/$dir/sample.bmp"
        cp "$source_dir/samples/photo.jpg" "$run/$dir/photo.jpg"
    done
    for name in pixmar pixmar-mono; do
        out=$("$bindir/$name" </dev/null)
        expectEqual "$what $name: banner exit code" 0 $?
        expectContains "$what $name: banner" "$out" " Pixmar v1.0  -  Conversion PC BMP => HP48 GROB "

        # picture options...: a classic BMP, then the photo imported (which
        # needs the decoders' module for a JPEG).
        local -a runs=("sample /c /a" "sample /4 /c /a")
        [[ -n $codecs ]] && runs+=("photo.jpg /c /a")
        local words output
        for words in "${runs[@]}"; do
            output=${words%% *}
            output=${output%.jpg}.gfx
            for dir in installed built; do
                rm -f "$run/$dir/$output"
                local program=$bindir/$name
                [[ $dir == built ]] && program=$build_dir/$name
                # shellcheck disable=SC2086
                (cd "$run/$dir" && "$program" $words </dev/null >/dev/null 2>"$run/err")
                status=$?
                expectEqual "$what $name $words ($dir): exit code ($(cat "$run/err"))" 0 $status
            done
            [[ -f $run/installed/$output ]] &&
                expectContains "$what $name $words: GROB" \
                    "$(head -c 30 "$run/installed/$output" | tr '\r' ' ')" "%%HP: T(3)A(D)F(.); GROB "
            cmp -s "$run/installed/$output" "$run/built/$output" ||
                fail "$what $name $words: another file than the build tree's program writes"
        done
    done
    [[ -n $codecs ]] || echo "note: no decoders' module in this build; no JPEG imported"

    # The window module is the installed one: tried when standard input is a
    # terminal and a display is named (none answers here, so the run goes on
    # in the terminal), and loaded by the dynamic loader from its place.
    if [[ -n $window ]]; then
        out=$(cd "$run/installed" && DISPLAY=:65534 COLORTERM=truecolor LD_DEBUG=files \
            script -qec "'$bindir/pixmar' sample /c /a" /dev/null </dev/null 2>&1)
        local loaded
        # The loader names every file it tries; it runs the initialisers of
        # those it loaded.
        loaded=$(sed -n 's/.*calling init: \([^ ]*\)$/\1/p' <<<"$out" | tr -d '\r' |
            xargs -r realpath -m)
        grep -qFx "$(realpath "$window")" <<<"$loaded" ||
            fail "$what pixmar: the window module is not loaded from $window but from [$loaded]"
    fi
}
