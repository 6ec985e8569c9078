#!/usr/bin/env bash
# Runs a test program where Qt's accessibility is on, as on a desktop with a screen
# reader: on an X display of its own (Xvfb, 1024 x 768 as the tests' screen), with
# the screen readers' bus (AT-SPI) up and the session bus saying a screen reader runs.
# Run it in a session bus of its own:
#   dbus-run-session -- bash tests/tools/screen-reader-session.sh PROGRAM [ARGUMENT...]
# What is missing or does not come up fails the run. Everything it starts ends with it,
# and it leaves nothing in the user's home: the bus's socket goes in a folder of its
# own, and the screen reader setting, which the launcher would keep in the user's
# desktop settings, stays in memory.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 PROGRAM [ARGUMENT...]" >&2; exit 2; }
[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || { echo "$0: run it in dbus-run-session" >&2; exit 2; }

work=$(mktemp -d)
xvfb="" launcher=""
# Started on the screen readers' bus, not by this script: its own bus and registry.
spawned=()

# Whether a process has ended (a zombie has: only its parent has not looked yet).
ended() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
  stat=${stat##*) }
  [ "${stat%% *}" = Z ]
}

finish() {
  local status=$? pid
  set +e
  trap - EXIT
  [ -n "$launcher" ] && kill "$launcher" 2>/dev/null && wait "$launcher"
  for pid in "${spawned[@]}"; do
    kill "$pid" 2>/dev/null
    # Not this script's children, so there is no waiting for them but looking.
    local deadline=$((SECONDS + 10))
    until ended "$pid"; do
      [ "$SECONDS" -lt "$deadline" ] || { echo "$0: process $pid did not end" >&2; status=1; break; }
      sleep 0.01
    done
  done
  # The display last: the registry is one of its clients.
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb"
  rm -rf "$work"
  exit "$status"
}
trap finish EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# The display: Xvfb picks a free number and writes it once it takes clients.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -dpi 96 -nolisten tcp \
  3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
if ! read -r number <"$work/display"; then
  echo "$0: Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$number" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work" GSETTINGS_BACKEND=memory
unset AT_SPI_BUS_ADDRESS WAYLAND_DISPLAY

# The screen readers' bus, as a desktop session starts it.
exe=$(PATH="$PATH:/usr/libexec:/usr/lib/at-spi2-core" command -v at-spi-bus-launcher) ||
  { echo "$0: at-spi-bus-launcher not found (Debian package at-spi2-core)" >&2; exit 1; }
"$exe" &
launcher=$!
# Up once it holds its name on the session bus; a launcher that dies fails at once.
gdbus wait --session --timeout 10 org.a11y.Bus &
waiter=$!
first="" up=0
wait -n -p first "$launcher" "$waiter" || up=$?
if [ "$first" != "$waiter" ] || [ "$up" -ne 0 ]; then
  if [ "$first" = "$launcher" ]; then
    launcher=""
    kill "$waiter"
    wait "$waiter" || true
  fi
  echo "$0: the screen readers' bus did not come up" >&2
  exit 1
fi
gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
  --method org.freedesktop.DBus.Properties.Set org.a11y.Status ScreenReaderEnabled '<true>' >/dev/null
# Started here, the bus ends with the launcher; its registry ends once the bus has.
address=$(gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
  --method org.a11y.Bus.GetAddress)
address=${address#"('"} address=${address%"',)"}
ownerPid() {
  local answer
  answer=$(gdbus call --address "$address" --dest org.freedesktop.DBus \
    --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.GetConnectionUnixProcessID "$1" 2>/dev/null) || return 0
  answer=${answer#"(uint32 "}
  spawned+=("${answer%",)"}")
}
ownerPid org.freedesktop.DBus

status=0
"$@" || status=$?
# The registry starts when the program first reaches the bus.
ownerPid org.a11y.atspi.Registry
exit "$status"
