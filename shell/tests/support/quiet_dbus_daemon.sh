#!/usr/bin/env bash
# The session bus daemon of the test rig (dbus-run-session --dbus-daemon=...).
# Run as root where the open-file limit cannot be raised (a container),
# dbus-daemon says so at every start; that line is no fault of a test and is
# dropped, everything else it says is kept.
address_fd=""
args=("$@")
for ((i = 0; i + 1 < ${#args[@]}; i++)); do
  [ "${args[i]}" = --print-address ] && address_fd=${args[i + 1]}
done
# The filter must not hold the address pipe: dbus-run-session reads it to its end.
filter() {
  [ -n "$address_fd" ] && eval "exec $address_fd>&-"
  exec grep -v --line-buffered 'Failed to set fd limit' >&2
}
exec dbus-daemon "$@" 2> >(filter)
