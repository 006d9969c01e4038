#!/usr/bin/env bash
# Writes cmake/RunOrder.ld, the order of the code in the programs' and the
# decoder modules' text: the functions that the usual runs execute grouped
# at the start of the text, so that a run maps a few pages of the program's
# file and not the whole of it.
#
#   scripts/make-run-order.sh [BUILD_DIR]
#
# Builds the Release programs and modules in BUILD_DIR (default
# build-run-order), with their symbols, and runs each command of a set of
# usual conversions under callgrind (valgrind), which names every function a
# run executes. Each function is written as a pattern of its section's name
# without its parameters' types (`.text._ZN6pixmar10runProgramE*`), so that
# a function whose parameters change keeps its place. A function that is
# renamed, or new, goes with the rest of the code until this script is run
# again: the order only places code, it never changes what a run does.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build-run-order}
for tool in valgrind objdump convert perl; do
  command -v "$tool" >/dev/null ||
    { echo "$tool manque (scripts/install-deps.sh --tests ; valgrind : apt-get install valgrind)" >&2; exit 1; }
done

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DPIXMAR_TESTS=OFF -DPIXMAR_BENCHMARKS=OFF \
  -DPIXMAR_STRIP_MODULES=OFF >/dev/null
cmake --build "$build" -j"${PIXMAR_JOBS:-4}" --target pixmar pixmar-mono make-levels-picture >/dev/null
build=$(cd "$build" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cp "$root/samples/sample.bmp" "$root/samples/photo.jpg" .
"$build/make-levels-picture" 640 480 levels.bmp 0 1 254 255
"$build/make-levels-picture" 640 480 levels2.bmp 0 255
convert photo.jpg -type TrueColor PNG24:photo.png
convert photo.jpg -colors 256 photo.gif
convert photo.jpg -quality 80 photo.webp
convert photo.jpg -type TrueColor BMP3:photo.bmp

# The usual runs, each of a kind: the classic BMP path ("classic"), the
# import of a picture of another kind ("import"), and less usual ones
# ("other"). The order puts the code that the classic runs alone execute
# first, then what both kinds execute, then what the imports alone execute,
# then the rest: a run of either kind finds its code in one stretch.
runs=(
  "classic pixmar sample /c /a"
  "classic pixmar levels /4 /p"
  "classic pixmar-mono levels2 /4 /p"
  "classic pixmar-mono sample /c /a"
  "import pixmar photo.jpg /c /a"
  "import pixmar photo.png /c /a"
  "import pixmar photo.gif /c /a"
  "import pixmar photo.webp /c /a"
  "import pixmar photo.bmp /c /a"
  "import pixmar-mono photo.jpg /c /a"
  "other pixmar photo.jpg /4 /c /a"
  "other pixmar photo.jpg /d"
  "other pixmar photo.jpg /e"
  "other pixmar sample /d"
  "other pixmar"
)
i=0
for run in "${runs[@]}"; do
  words=($run)
  valgrind --tool=callgrind --demangle=no --callgrind-out-file="$i.${words[0]}.callgrind" \
    "$build/${words[1]}" "${words[@]:2}" </dev/null >/dev/null 2>"run$i.log" ||
    { echo "échec : ${run#* }" >&2; cat "run$i.log" >&2; exit 1; }
  i=$((i + 1))
done

# The section of each function, from the objects and archives linked
# (objdump -t: ADDRESS FLAGS SECTION SIZE [.hidden] NAME).
{
  find "$build" -name '*.o' -path '*/CMakeFiles/pixmar*' -print
  find "$build" -name 'libpixmar_*.a' -print
  c++ -print-file-name=libstdc++.a
} | xargs objdump -t 2>/dev/null | grep -E '^[0-9a-f]+ .{7} \.text\.' >sections.txt

perl - "$root/cmake/RunOrder.ld" sections.txt *.callgrind <<'PERL'
use strict;
use warnings;
my ($out, $sections, @runs) = @ARGV;

# The section of each function symbol.
my %section;
open my $s, '<', $sections or die;
while (<$s>) {
    next unless /^\S+ .{7} (\.text\.\S+)\s+\S+\s+(?:\.hidden\s+)?(\S+)$/;
    $section{$2} //= $1;
}

# The functions of the programs and modules that each run executed, counted
# by the kind of run.
my (%uses, %first, $seen);
for my $run (@runs) {
    my ($kind) = $run =~ /^\d+\.(\w+)\.callgrind$/ or die $run;
    my (%ob, %fn, $object, %here);
    open my $in, '<', $run or die;
    while (<$in>) {
        if (/^(c?)ob=\((\d+)\)(?: (.*))?$/) {
            my ($called, $id, $name) = ($1, $2, $3);
            $ob{$id} = $name if defined $name;
            $object = $ob{$id} unless $called;
        } elsif (/^(c?)fn=\((\d+)\)(?: (.*))?$/) {
            my ($called, $id, $name) = ($1, $2, $3);
            if (defined $name) {
                $name =~ s/'\d+$//;  # callgrind's mark of a recursion level
                $fn{$id} = $name;
            }
            # Valgrind names no object for the code that an earlier order
            # placed outside .text ("???").
            next if $called || !defined $object || $object !~ m{(/pixmar[^/]*|^\?\?\?)$};
            $here{$fn{$id}} = 1;
        }
    }
    for my $name (sort keys %here) {
        $uses{$name}{$kind}++;
        $uses{$name}{all}++;
        $first{$name} //= $seen++;
    }
}

# Classic alone (the most used last), both, imports alone (the most used
# first), the rest (the most used first).
sub group {
    my ($u) = @_;
    my ($c, $i) = ($u->{classic} // 0, $u->{import} // 0);
    return $c && !$i ? 0 : $c && $i ? 1 : $i ? 2 : 3;
}
sub rank {
    my ($u) = @_;
    return group($u) == 0 ? $u->{all} : -$u->{all};
}

# A mangled name without its parameters: "_ZN6pixmar10runProgramERNS_..."
# gives "_ZN6pixmar10runProgramE"; undef where the name is not understood.
sub withoutParameters {
    my ($name) = @_;
    my $rest = $name;
    return undef unless $rest =~ s/^_Z//;
    my $head = '_Z';
    if ($rest =~ s/^(N[KVRO]*)//) {
        $head .= $1;
        my $depth = 0;
        while (length $rest) {
            if ($rest =~ s/^(\d+)//) {
                my $n = $1;
                return undef if length($rest) < $n;
                $head .= $n . substr($rest, 0, $n, '');
            } elsif ($rest =~ s/^(S[0-9A-Z]*_|S[tabsio]|T[0-9]*_|[CD][0-9]|B)//) {
                $head .= $1;
            } elsif ($rest =~ s/^(L[^E]*E)//) {
                $head .= $1;
            } elsif ($rest =~ s/^([INXF])//) {
                $head .= $1;
                $depth++;
            } elsif ($rest =~ s/^E//) {
                $head .= 'E';
                return $head if $depth == 0;
                $depth--;
            } elsif ($depth > 0 && $rest =~ s/^([a-zA-Z])//) {
                $head .= $1;
            } else {
                return undef;
            }
        }
        return undef;
    }
    return $rest =~ /^(\d+)/ && length($rest) > $1 ? '_Z' . $1 . substr($rest, length($1), $1) : undef;
}

my (%placed, @patterns);
for my $name (sort { group($uses{$a}) <=> group($uses{$b}) || rank($uses{$a}) <=> rank($uses{$b}) ||
                      $first{$a} <=> $first{$b} } keys %uses) {
    my $section = $section{$name} or next;
    next if $section =~ /^\.text\.(startup|unlikely|hot|exit)\b/;
    (my $symbol = $section) =~ s/^\.text\.//;
    my $short = withoutParameters($symbol);
    my $pattern = defined $short ? ".text.$short*" : $section;
    push @patterns, $pattern unless $placed{$pattern}++;
}

open my $o, '>', $out or die;
print $o <<'HEAD';
/* The code that the usual runs execute, grouped at the start of the text of
   the programs and the decoder modules: a run then maps a few pages of each
   file, where the code it needs would otherwise lie spread over the whole of
   it. First what starts and ends the process, then what the classic runs
   alone execute, what every run executes, what the imports alone execute,
   and what the less usual runs execute. Only the place of the code changes,
   never the code. Each function has a section of its own
   (-ffunction-sections); a pattern names one without its parameters.
   Written by scripts/make-run-order.sh: run it again when the code of the
   usual runs has changed much; a function that this order does not name
   goes with the rest of the code. */
SECTIONS
{
  .text.run :
  {
    /* The static constructors, main, the entry point and the code that runs
       before and after main, libgcc's reading of the processor's features
       among it (one section for the whole file). */
    *(.text.startup .text.startup.*)
    *crt1.o(.text) *Scrt1.o(.text) *crtbegin.o(.text) *crtbeginS.o(.text)
    *libgcc.a:cpuinfo.o(.text)
    KEEP (*(SORT_NONE(.fini)))
HEAD
print $o "    *($_)\n" for @patterns;
print $o <<'TAIL';
  }
}
INSERT BEFORE .text;
TAIL
close $o;
printf "%d functions in %d runs: %d patterns in %s\n", scalar(keys %uses), scalar(@runs),
    scalar(@patterns), $out;
PERL
