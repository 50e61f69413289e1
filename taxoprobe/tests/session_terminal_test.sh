#!/usr/bin/env bash
# taxoprobe-tell's session in a real terminal: tmux runs it, send-keys types, capture-pane
# reads the screen after each step. A rule over two lines, facts, a wrong sentence, questions,
# Tab, Ctrl-C during a derivation that never ends and on a half-typed sentence, :quit; then
# the history file.
#
#   session_terminal_test.sh TAXOPROBE_TELL
set -euo pipefail

program=$(realpath "$1")
suppressions=$(realpath "$(dirname "$0")/session_terminal.supp")
command -v tmux >/dev/null || { echo "session_terminal_test: tmux is not installed" >&2; exit 1; }

dir=$(mktemp -d /tmp/taxoprobe-terminal-XXXXXX)
socket="taxoprobe-test-$$"
tmux_() { tmux -L "$socket" "$@"; }
cleanup() {
  tmux_ kill-server 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT

screen() { tmux_ capture-pane -p -t session; }
fail() {
  echo "session_terminal_test: $1; the screen:" >&2
  screen >&2
  exit 1
}
# Waits until the screen shows `text` (a fixed string), for 10 seconds at most.
wait_for() {
  for _ in $(seq 100); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.1
  done
  fail "no \"$1\" on the screen"
}
# The last line of the screen that is not blank (capture-pane drops trailing blanks).
last_line() { screen | grep -v '^$' | tail -n 1; }
# Waits until the last line of the screen is `text`.
wait_last() {
  for _ in $(seq 100); do
    [ "$(last_line)" = "$1" ] && return 0
    sleep 0.1
  done
  fail "the last line is not \"$1\""
}
type_line() { tmux_ send-keys -t session -l "$1"; tmux_ send-keys -t session Enter; }

# a terminal of its own, with a history under the test's directory and a UTF-8 locale; under
# the sanitizers, libedit's own leaks are passed over
tmux_ -f /dev/null new-session -d -s session -x 100 -y 40 \
  "env XDG_STATE_HOME='$dir/state' LC_ALL=C.UTF-8 LSAN_OPTIONS='suppressions=$suppressions' \
     '$program'; echo \"[exit \$?]\"; sleep 600"

# the greeting names :help, then the first prompt
wait_for ":help"
wait_last ">"

# a rule over two lines: the prompt changes until its terminator
type_line "<X> IS1 <Y> ->"
wait_last "..."
tmux_ send-keys -t session -l "  <Y> IS1 <Z> -> <X> IS1 <Z> <>"
wait_last "...   <Y> IS1 <Z> -> <X> IS1 <Z> <>"
tmux_ send-keys -t session Enter
wait_last ">"
type_line "dog IS1 mammal ◊"
type_line "mammal IS1 animal <>"
wait_for "> mammal IS1 animal <>"
wait_last ">"

# a wrong sentence: the error with its place, and the session goes on
type_line "dog HAS1 tail <>"
wait_for 'taxoprobe-tell: <input>:5:1: in the fact "dog HAS1 tail <>":'
wait_for "fact pairset"
wait_last ">"

# a question: the answers, then their count
type_line "?dog IS1 <Y>"
wait_for "2 answers"
screen | grep -qx "dog IS1 mammal" || fail "no answer dog IS1 mammal"
screen | grep -qx "dog IS1 animal" || fail "no answer dog IS1 animal"

# Tab completes a stored name, and a command
tmux_ send-keys -t session -l "?mam"
tmux_ send-keys -t session Tab
wait_last "> ?mammal"
type_line "IS1 <Y>"
wait_for "1 answer"
tmux_ send-keys -t session -l ":sta"
tmux_ send-keys -t session Tab
wait_last "> :stats"
tmux_ send-keys -t session Enter
wait_for "stored facts: 3"

# Ctrl-C ends a derivation that never ends, and the prompt comes back
type_line "<X> IS2 <N> {={ <M> n= <N> + 1 }=} -> <X> IS2 <M> <>"
type_line "rex IS2 1 <>"
sleep 0.5
tmux_ send-keys -t session C-c
wait_for "interrupted"
wait_last ">"
type_line "?rex IS2 1"
wait_for "1 answer"

# Ctrl-C drops a sentence half typed
type_line "cat IS1"
wait_last "..."
tmux_ send-keys -t session -l "mammal"
tmux_ send-keys -t session C-c
wait_last ">"
type_line "?cat IS1 <Y>"
wait_for "0 answers"

# :quit leaves, with success, and the history is kept
type_line ":quit"
wait_for "[exit 0]"
history="$dir/state/taxoprobe/history"
[ -f "$history" ] || fail "no history file at $history"
grep -q 'mammal' "$history" || fail "the history lacks the typed lines"

echo "session_terminal_test: passed"
