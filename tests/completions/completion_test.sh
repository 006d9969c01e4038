#!/usr/bin/env bash
# The bash completion of both programs: the function's answers for a table of
# command lines in a directory of pictures, then a few completions typed with
# Tab in a real interactive bash (in tmux) with the script loaded.
#   completion_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
script=$source_dir/completions/pixmar.bash
source "$source_dir/tests/support/checks.sh"

work=$(mktemp -d)
trap 'tmux -L "pixmar-completion-$$" kill-server 2>/dev/null; rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir scans "my pics"
touch photo.bmp photo.png logo.BMP snap.JPG anim.gif shot.webp scan.pgm \
    notes.txt photo.gfx .hidden.bmp scans/page.bmp scans/page.tif "my pics/a b.bmp"

# complete WORD... : the replies, one a line and sorted, for the command line
# made of the words, the last one being completed.
complete_line() {
    bash --norc --noprofile -c '
        source "$1"; shift
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
        _pixmar "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}" | sort' \
        complete_line "$script" "$@"
}

all_options='/1 /2 /3 /4 /5 /a /a-1 /a-2 /a-3 /a0 /a1 /a2 /a3 /a4 /b /c /d /e /f /g /i /p /s /t /v'

# Each case: the expected replies (blank-separated, sorted; "|" stands for a
# blank inside a name), then the words of the command line.
cases=(
    # Pictures: BMPs without the extension, whatever its case, other pictures
    # with theirs, directories, hidden ones as bash shows them; no other file.
    ".hidden anim.gif logo my|pics photo photo.png scan.pgm scans shot.webp snap.JPG ::pixmar:"
    "photo photo.png ::pixmar:pho"
    # Once the extension is being typed, the BMP's whole name.
    "photo.bmp photo.png ::pixmar:photo."
    "scans/page ::pixmar:scans/"
    "my|pics/a|b ::pixmar:my pics/"
    "my|pics/a|b ::pixmar:my\\ pics/"
    "my|pics/a|b ::pixmar:'my pics/"
    " ::pixmar:nothing"
    "--help --version -V -h ::pixmar:-"
    "--help --version ::pixmar:--"
    " ::pixmar:--help:"
    # Options, after the picture; those given are not offered again, in
    # either case; the picture's name does not count as an option given.
    "$all_options ::pixmar:photo:"
    "/a /a-1 /a-2 /a-3 /a0 /a1 /a2 /a3 /a4 ::pixmar:photo:/a"
    "/a-1 /a-2 /a-3 ::pixmar:photo:/A-"
    "${all_options/\/c /} ::pixmar:photo:/c:/"
    "/2 /3 /4 /5 ::pixmar-mono:photo:/1:/v:/b:/d:/e:/f:/i:/p:/s:/t:/g:/a:/a-1:/a-2:/a-3:/a0:/a1:/a2:/a3:/a4:/c:"
    "$all_options ::pixmar:x/c:"
    # More pictures after the first, by their whole names, BMPs with their
    # extension; the start of an option still gives options.
    "photo.bmp photo.png ::pixmar:photo:/c:pho"
    "scans/page.bmp ::pixmar:photo:scans/"
    "logo.BMP ::pixmar-mono:photo:snap.JPG:lo"
    "/a /a-1 /a-2 /a-3 /a0 /a1 /a2 /a3 /a4 ::pixmar:photo:anim.gif:/a"
)
for case in "${cases[@]}"; do
    expected=${case%% ::*}
    IFS=: read -r -a words <<<"${case#* ::}"
    [[ ${case: -1} == : ]] && words+=("")
    actual=$(complete_line "${words[@]}" | tr '\n ' ' |' | sed 's/ $//')
    expectEqual "completion of [${words[*]}]" "$(tr ' ' '\n' <<<"$expected" | sort | tr '\n' ' ' | sed 's/ $//; s/^ //')" "$actual"
done

# An option given in capitals is not offered again either. With no option
# left, "/c" may still begin an absolute path to a picture or a directory, so
# the replies may only be such paths, whatever this machine's root holds.
while IFS= read -r reply; do
    [[ -z $reply ]] && continue
    [[ $reply == /c* && -e $reply && $reply != /c ]] ||
        fail "completion of [pixmar photo /C /c] offers [$reply]"
done < <(complete_line pixmar photo /C /c)

registered=$(bash --norc --noprofile -c 'source "$1"; complete -p pixmar pixmar-mono' _ "$script")
expectEqual "both programs completed" $'complete -F _pixmar pixmar\ncomplete -F _pixmar pixmar-mono' \
    "$registered"

# Tab in an interactive bash: what the line becomes.
socket="pixmar-completion-$$"
cat >"$work/bashrc" <<EOF
PS1='$ '
source '$script'
EOF
tmux -L "$socket" -f /dev/null new-session -d -s t -x 100 -y 10 \
    "env -u DISPLAY -u WAYLAND_DISPLAY bash --noprofile --rcfile '$work/bashrc' -i"
tmux -L "$socket" set-option -t t escape-time 0
screen_line() {
    local want=$1 line i
    for ((i = 0; i < 50; i++)); do
        line=$(tmux -L "$socket" capture-pane -t t -p | grep '^\$' | tail -1)
        [[ $line == "$want" ]] && break
        sleep 0.1
    done
    printf '%s' "$line"
}
screen_line '$' >/dev/null
# A "@" typed after the Tab shows whether a blank came with the completion.
typed=(
    # typed before Tab          the line after it
    'pixmar photo.b'            '$ pixmar photo.bmp @'
    'pixmar scans/'             '$ pixmar scans/page @'
    'pixmar my'                 '$ pixmar my\ pics/@'
    'pixmar my\ pics/'          '$ pixmar my\ pics/a\ b @'
    'pixmar-mono logo /A-3 /a-2 /a-' '$ pixmar-mono logo /A-3 /a-2 /a-1 @'
)
for ((k = 0; k < ${#typed[@]}; k += 2)); do
    tmux -L "$socket" send-keys -t t C-u
    tmux -L "$socket" send-keys -t t -l "${typed[k]}"
    tmux -L "$socket" send-keys -t t Tab
    tmux -L "$socket" send-keys -t t -l "@"
    expectEqual "Tab after [${typed[k]}]" "${typed[k + 1]}" "$(screen_line "${typed[k + 1]}")"
done

finishChecks
