# Checks for the shell tests. Each failed check is reported on standard error
# and the test goes on; finishChecks ends the script with status 1 when any
# check failed.
checkFailures=0

fail() {
    echo "FAIL: $*" >&2
    checkFailures=$((checkFailures + 1))
}

# expectEqual WHAT EXPECTED ACTUAL
expectEqual() {
    [[ "$2" == "$3" ]] || fail "$1"$'\n'"  expected: $2"$'\n'"  actual:   $3"
}

# expectContains WHAT TEXT PART (the text is shown cut at 300 characters)
expectContains() {
    [[ "$2" == *"$3"* ]] || fail "$1: [$3] not found in"$'\n'"${2:0:300}"
}

finishChecks() {
    if ((checkFailures > 0)); then
        echo "$checkFailures check(s) failed" >&2
        exit 1
    fi
    echo "all checks passed"
}
