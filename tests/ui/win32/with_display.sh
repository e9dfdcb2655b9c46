#!/usr/bin/env bash
# Runs a command on the X display of the environment, or on a virtual one when there is none.
#   with_display.sh COMMAND [ARGUMENT...]
if [[ -z ${DISPLAY:-} ]]; then
  # A virtual display of its own (as the tests run side by side).
  virtual_display=$(dirname "$(realpath "$0")")/../../../scripts/lib/on-virtual-display
  exec "$virtual_display" "-screen 0 1024x768x24 -dpi 96" "$@"
fi
exec "$@"
