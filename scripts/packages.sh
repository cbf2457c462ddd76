# shellcheck shell=bash
# Debian packages for the set-up scripts, which source this file: installs
# only what is missing and never upgrades what the machine already has.

as_root() { if [ "$(id -u)" = 0 ]; then "$@"; else sudo "$@"; fi; }

installed() {
  dpkg-query -W -f='${Status}\n' "$1" 2>/dev/null | grep -q '^install ok installed$'
}

# ensure_packages TAG PACKAGE...: TAG names the script in its one line of output.
ensure_packages() {
  local tag=$1 p missing=()
  shift
  for p in "$@"; do installed "$p" || missing+=("$p"); done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "$tag: installing ${#missing[@]} Debian packages"
  as_root apt-get update -qq
  # --no-upgrade: never upgrade what the machine already has as a side effect.
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-upgrade --no-install-recommends \
    "${missing[@]}" >/dev/null
}
