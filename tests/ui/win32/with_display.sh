#!/usr/bin/env bash
# Runs a command on the X display of the environment, or on a virtual one when there is none.
#   with_display.sh COMMAND [ARGUMENT...]
if [[ -z ${DISPLAY:-} ]]; then
  exec xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" "$@"
fi
exec "$@"
