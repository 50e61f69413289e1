#!/usr/bin/env bash
# A session fed 100,000 facts through a pipe, one a line, must tell at no less than 85% of
# the speed of the same facts told from a file, each line a telling of its own against one
# telling of them all. Both run without budgets, which a session does not set, so that the
# figure is the session's own cost. Speed is measured as callgrind counts the instructions
# of each run, a figure that a busy machine does not move.
#
#   session_speed_test.sh TAXOPROBE_TELL
set -euo pipefail

program=$(realpath "$1")
command -v valgrind >/dev/null || { echo "session_speed_test: valgrind is not installed" >&2; exit 1; }

dir=$(mktemp -d /tmp/taxoprobe-speed-XXXXXX)
trap 'rm -rf "$dir"' EXIT
facts="$dir/facts.kb"
awk 'BEGIN { for (i = 0; i < 100000; i++) printf "m%d ISA1 c%d \xE2\x97\x8A\n", i, i % 97 }' >"$facts"

# Instructions of the command `$@`, from callgrind's summary.
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    awk '/Collected :/ { print $NF }'
}

from_file=$(instructions "$program" --max-steps 0 --max-memory 0 "$facts")
# through a pipe, as a program driving the session sends it
piped=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$program" -i \
          < <(cat "$facts") 2>&1 >/dev/null | awk '/Collected :/ { print $NF }')
[ -n "$from_file" ] && [ -n "$piped" ] || { echo "session_speed_test: no counts" >&2; exit 1; }
percent=$(( from_file * 100 / piped ))
echo "instructions: from a file $from_file, piped session $piped: the session at $percent%"
if [ "$percent" -lt 85 ]; then
  echo "session_speed_test: the session tells at $percent% of the speed of a file, below 85%" >&2
  exit 1
fi
