#!/usr/bin/env bash
# "cmake --install" of the build tree under a temporary prefix: exactly the
# files expected, with their modes, the same as their sources; the installed
# programs run; the installed completion is found by bash-completion;
# man finds the right pages (English by default, French for a French
# reader); and DESTDIR stages the same tree.
#   install_test.sh BUILD_DIR SOURCE_DIR BINDIR MANDIR DATADIR DOCDIR [MODULE...]
# (the directories as GNUInstallDirs gives them, relative to the prefix; each
# MODULE a module's path under the prefix, those the build has)
set -uo pipefail
build_dir=$1 source_dir=$2 bindir=$3 mandir=$4 datadir=$5 docdir=$6
shift 6
modules=("$@")
source "$source_dir/tests/support/checks.sh"
source "$source_dir/tests/install/installed_runs.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

completions=$datadir/bash-completion/completions
# mode, path under the prefix, and the source it is a copy of (none for
# what the build makes)
expected=(
    "755 $bindir/pixmar -"
    "755 $bindir/pixmar-mono -"
    "644 $mandir/man1/pixmar.1 docs/man/pixmar.1"
    "644 $mandir/man1/pixmar-mono.1 docs/man/pixmar-mono.1"
    "644 $mandir/fr/man1/pixmar.1 docs/man/fr/pixmar.1"
    "644 $mandir/fr/man1/pixmar-mono.1 docs/man/fr/pixmar-mono.1"
    "644 $completions/pixmar completions/pixmar.bash"
    "644 $completions/pixmar-mono completions/pixmar.bash"
    "644 $docdir/README.md README.md"
    "644 $docdir/COMPATIBILITY.md docs/COMPATIBILITY.md"
)
# The README's pictures, beside it as its links name them.
for picture in "$source_dir"/docs/pictures/*.png; do
    expected+=("644 $docdir/docs/pictures/${picture##*/} docs/pictures/${picture##*/}")
done
# Modules, as shared libraries, need no execute bit (nor have it, in Debian).
for module in "${modules[@]}"; do expected+=("644 $module -"); done
# The browser page, where the tree was given one (PIXMAR_WEB_PAGE).
[[ -n ${PIXMAR_INSTALLED_PAGE:-} ]] && expected+=("644 $PIXMAR_INSTALLED_PAGE -")

# tree DIR: "mode path" of every file under DIR, sorted.
tree() { (cd "$1" && find . -type f -printf '%m %P\n' | LC_ALL=C sort); }
wanted=$(for e in "${expected[@]}"; do echo "${e% *}"; done | LC_ALL=C sort)

prefix=$work/prefix
cmake --install "$build_dir" --prefix "$prefix" >"$work/install.log" ||
    fail "cmake --install failed: $(cat "$work/install.log")"
expectEqual "files installed and their modes" "$wanted" "$(tree "$prefix")"
for e in "${expected[@]}"; do
    read -r _ path from <<<"$e"
    [[ $from == - ]] && continue
    cmp -s "$prefix/$path" "$source_dir/$from" || fail "$path differs from $from"
done
# Each picture that the installed README shows is found from where it stands.
for link in $(grep -oE '\]\([^)]+\.png\)' "$prefix/$docdir/README.md" | sed 's/^](//; s/)$//' | sort -u); do
    [[ -f $prefix/$docdir/$link ]] || fail "README.md shows $link, which is not installed beside it"
done
# No directory left empty or writable by others.
expectEqual "directories" "" "$(find "$prefix" -type d \( -empty -o -perm -o+w \) -print)"

# The installed programs run from the prefix.
checkInstalledRuns installed "$prefix/$bindir" "$build_dir" "$source_dir" "$work" \
    "${modules[@]/#/$prefix/}"

# bash-completion finds the completion of each program where it was installed
# (XDG_DATA_DIRS names the prefix's data directory, as /usr/local/share is by default).
for name in pixmar pixmar-mono; do
    loaded=$(XDG_DATA_DIRS="$prefix/$datadir" bash --norc --noprofile -c '
        source /usr/share/bash-completion/bash_completion
        __load_completion "$1" && complete -p "$1"' _ "$name" 2>&1)
    expectEqual "bash-completion loads $name" "complete -F _pixmar $name" "$loaded"
done

# man finds the English pages by default and the French ones for a French reader.
for name in pixmar pixmar-mono; do
    expectEqual "man -w $name" "$prefix/$mandir/man1/$name.1" \
        "$(LC_ALL=C.UTF-8 LANGUAGE= MANPATH="$prefix/$mandir" man -w "$name" 2>&1)"
    expectEqual "man -w $name, in French" "$prefix/$mandir/fr/man1/$name.1" \
        "$(LC_ALL=C.UTF-8 LANGUAGE=fr MANPATH="$prefix/$mandir" man -w "$name" 2>&1)"
done

# DESTDIR stages the same tree under the prefix.
DESTDIR=$work/stage cmake --install "$build_dir" --prefix /opt/pixmar >"$work/install.log" ||
    fail "cmake --install with DESTDIR failed: $(cat "$work/install.log")"
expectEqual "files staged under DESTDIR" "$wanted" "$(tree "$work/stage/opt/pixmar")"

finishChecks
