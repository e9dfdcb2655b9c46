#!/usr/bin/env bash
# Runs a command in a home of its own: HOME, the XDG folders of cache, configuration and
# data, and a runtime folder of mode 0700, all in a temporary folder that is removed after.
# What desktop services write there (dconf, AT-SPI, the window manager's log) goes with it.
#   in_temporary_home.sh COMMAND [ARGUMENT...]   exits with the command's status
set -uo pipefail
home=$(mktemp -d "${TMPDIR:-/tmp}/kestrune-home-XXXXXX") || exit 1
trap 'rm -rf "$home"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
mkdir -p "$home/.cache" "$home/.config" "$home/.local/share"
mkdir -m 700 "$home/runtime"
HOME=$home XDG_CACHE_HOME=$home/.cache XDG_CONFIG_HOME=$home/.config \
  XDG_DATA_HOME=$home/.local/share XDG_RUNTIME_DIR=$home/runtime "$@"
