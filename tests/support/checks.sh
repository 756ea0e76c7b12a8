# Sourced by the shell tests that run a list of checks: each check runs a
# command, prints one ok / FAIL line under the test's name and, on failure,
# the command's output indented, and counts the failures in $failures.
#
#   check_name="package test"; check_out="$scratch/out"
#   check "what it checks" command args...
failures=0
check() {
    local what="$1"
    shift
    if "$@" >"$check_out" 2>&1; then
        echo "$check_name: ok   $what"
    else
        echo "$check_name: FAIL $what" >&2
        sed 's/^/    /' "$check_out" >&2
        failures=$((failures + 1))
    fi
}
