# Sourced by scripts/sanitize.sh and scripts/fuzz.sh: the sanitizers'
# run-time settings, the same for the test legs and the fuzzers. Every
# report is fatal; leaks are checked at exit. The suppressions name JUCE's
# and the system libraries' own internals only, each with its reason.
# handle_abort prints the stack of a failed JUCE assertion.
snarlix_supp="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1:abort_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1:handle_abort=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:suppressions=$snarlix_supp/ubsan.supp"
export LSAN_OPTIONS="suppressions=$snarlix_supp/lsan.supp:print_suppressions=0"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:handle_abort=1:suppressions=$snarlix_supp/tsan.supp"
