# shellcheck shell=bash
# Installs Debian packages when any of them is missing; sourced by scripts/deps,
# scripts/windows and bench/deps. Uses sudo when not run as root, and waits, up to ten
# minutes, for another apt-get or dpkg that holds the package manager's locks.
#   install_missing_packages PACKAGE...
install_missing_packages() {
  local package status missing=()
  for package in "$@"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
  done
  [[ ${#missing[@]} -eq 0 ]] && return 0
  echo "Installing: ${missing[*]}"
  apt_get_waiting update -qq
  apt_get_waiting install -y -qq --no-install-recommends "${missing[@]}"
}

# apt-get ARGUMENT..., as root, after another package manager lets go of its lock. dpkg's
# lock is waited for by apt-get itself (DPkg::Lock::Timeout); the lock of the package
# lists, which "apt-get update" takes, by trying again every 5 seconds.
apt_get_waiting() {
  local sudo=() errors attempt
  [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  for attempt in $(seq 120); do
    if errors=$("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
      apt-get -o DPkg::Lock::Timeout=600 "$@" 2>&1 >&3); then
      return 0
    fi
    if [[ $errors != *"Could not get lock"* ]]; then
      echo "$errors" >&2
      return 1
    fi
    [[ $attempt -eq 1 ]] && echo "Waiting for another package manager to finish..." >&2
    sleep 5
  done 3>&1
  echo "$errors" >&2
  return 1
}
