# bash completion for pixmar and pixmar-mono                 -*- shell-script -*-
#
# The first word is the picture, named as the programs take it: a BMP without
# its .bmp extension (the programs append it, in any case), any other picture
# with its extension, and directories to go down into. Later words are
# options, one already on the line not offered again, or more pictures: a
# word that names an existing file is another picture, so those are offered
# by their whole names (a BMP with its extension) for a word that begins
# otherwise than an option.

_pixmar_picture_extensions='png|jpg|jpeg|jpe|jfif|gif|webp|pnm|pbm|pgm|ppm|pam'
_pixmar_options='/1 /2 /3 /4 /5 /c /a /a-3 /a-2 /a-1 /a0 /a1 /a2 /a3 /a4 /d /e /i /s /g /t /p /f /v /b'

# The word as bash would read it: backslashes and an opening quote removed
# (the closing quote is not typed yet while a name is being completed).
_pixmar_dequote() {
    local word=$1 plain='' i
    case $word in
        \'*) plain=${word:1} ;;
        \"*) plain=${word:1} ;;
        *)
            for ((i = 0; i < ${#word}; i++)); do
                [[ ${word:i:1} == \\ ]] && ((i++))
                plain+=${word:i:1}
            done
            ;;
    esac
    printf '%s' "$plain"
}

# Sets COMPREPLY to the pictures and directories whose names begin with $1;
# with $2 set, BMPs keep their extension.
_pixmar_pictures() {
    local cur=$1 whole=${2:-} name lower stem
    local -A seen=()
    local -a found=()
    while IFS= read -r name; do
        [[ -n $name ]] || continue
        lower=${name,,}
        if [[ -d $name ]]; then
            :
        elif [[ $lower == *.bmp && -n $whole ]]; then
            :
        elif [[ $lower == *.bmp ]]; then
            stem=${name:0:${#name}-4}
            # Once the extension is being typed, the whole name is what is wanted.
            [[ -n $stem && $stem == "$cur"* ]] && name=$stem
        elif [[ ! $lower =~ \.($_pixmar_picture_extensions)$ ]]; then
            continue
        fi
        [[ -n ${seen[$name]:-} ]] && continue
        seen[$name]=1
        found+=("$name")
    done < <(compgen -f -- "$cur")
    COMPREPLY=("${found[@]}")
}

_pixmar() {
    local cur=${COMP_WORDS[COMP_CWORD]}
    COMPREPLY=()
    if ((COMP_CWORD == 1)); then
        if [[ $cur == -* ]]; then
            mapfile -t COMPREPLY < <(compgen -W '--help -h --version -V' -- "$cur")
            return 0
        fi
        # bash quotes the names and puts the slash after a directory.
        compopt -o filenames 2>/dev/null
        _pixmar_pictures "$(_pixmar_dequote "$cur")"
        return 0
    fi
    # Nothing follows --help or --version.
    [[ ${COMP_WORDS[1]} == -* ]] && return 0
    local option given=" ${COMP_WORDS[*]:2:COMP_CWORD-2} "
    local -a left=()
    for option in $_pixmar_options; do
        [[ ${given,,} == *" $option "* ]] || left+=("$option")
    done
    mapfile -t COMPREPLY < <(compgen -W "${left[*]}" -- "${cur,,}")
    if [[ -n $cur && ${#COMPREPLY[@]} -eq 0 ]]; then
        # Not the start of an option: another picture, by its whole name.
        compopt -o filenames 2>/dev/null
        _pixmar_pictures "$(_pixmar_dequote "$cur")" whole
    fi
    return 0
}

complete -F _pixmar pixmar pixmar-mono
