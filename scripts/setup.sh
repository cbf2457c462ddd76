#!/usr/bin/env bash
# Brings a fresh Debian 12 machine to the point where the project builds and
# its tests run: Debian packages, JUCE 8 source from Debian's next release,
# and the page tests' npm packages. Safe to run again; quiet when done.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cache=${VK77_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/velkor77}
juce_release=${VK77_JUCE_RELEASE:-trixie}

build_packages=(
  g++ cmake ninja-build pkgconf ccache dpkg-dev xz-utils patch
  libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig-dev
  libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxrender-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev zlib1g-dev libpng-dev libjpeg-dev
  libflac-dev libvorbis-dev libogg-dev
  libgtest-dev libgmock-dev libbenchmark-dev
)
test_packages=(
  xvfb xauth imagemagick xdotool chromium clang-format sox zenity
  tecnoballz-data bomberclone-data pachi-data hivelytracker
  liblilv-dev lilv-utils sordi lv2-dev
)

# shellcheck source=scripts/packages.sh
. "$here/scripts/packages.sh"

install_packages() {
  local wanted=("${build_packages[@]}" "${test_packages[@]}")
  # The page is assembled and tested with node; a machine that already has a
  # node of its own keeps it (Debian's npm would conflict with other builds).
  command -v node >/dev/null && command -v npm >/dev/null || wanted+=(nodejs npm)
  ensure_packages setup "${wanted[@]}"
}

# The Debian archive this machine already uses (the URIs of its deb822
# sources, else its sources.list), for the main suite rather than security
# updates. VK77_DEBIAN_MIRROR overrides it.
debian_mirror() {
  if [ -n "${VK77_DEBIAN_MIRROR:-}" ]; then echo "$VK77_DEBIAN_MIRROR"; return 0; fi
  local codename
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  local found
  found=$(awk -v suite="$codename" '
      /^[[:space:]]*$/ { if (uri != "" && suites ~ "(^| )" suite "( |$)") { print uri; exit } uri = ""; suites = ""; next }
      $1 == "URIs:" { uri = $2 }
      $1 == "Suites:" { suites = ""; for (i = 2; i <= NF; i++) suites = suites " " $i; sub(/^ /, "", suites) }
      END { if (uri != "" && suites ~ "(^| )" suite "( |$)") print uri }
    ' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n 1)
  if [ -z "$found" ] && [ -f /etc/apt/sources.list ]; then
    found=$(awk -v suite="$codename" '$1 == "deb" {
        i = 2; if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
        if ($(i + 1) == suite) { print $i; exit } }' /etc/apt/sources.list)
  fi
  if [ -z "$found" ]; then
    echo "setup: no Debian archive for '$codename' in this machine's apt sources; set VK77_DEBIAN_MIRROR" >&2
    exit 1
  fi
  echo "${found%/}"
}

# JUCE 8 is only packaged for the next Debian release. Its source package is
# fetched through a private apt configuration so the system's sources and
# lists stay untouched, and unpacked once into the cache.
fetch_juce() {
  local tree
  tree=$(ls -d "$cache"/juce-8.0.*/ 2>/dev/null | head -n 1 || true)
  if [ -n "$tree" ] && [ -f "$tree/CMakeLists.txt" ]; then
    ln -sfn "${tree%/}" "$cache/juce"
    return 0
  fi
  echo "setup: fetching the JUCE 8 source package from Debian $juce_release"
  local apt="$cache/apt" mirror
  mirror=$(debian_mirror)
  mkdir -p "$apt/lists/partial" "$apt/archives/partial" "$apt/download"
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror $juce_release main" > "$apt/sources.list"
  local opts=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=/dev/null"
              -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt" -o "Dir::Cache::archives=$apt/archives"
              -o "APT::Sandbox::User=root")
  apt-get "${opts[@]}" -qq update
  (cd "$apt/download" && rm -rf ./* && apt-get "${opts[@]}" -qq source --download-only juce)
  local dsc
  dsc=$(ls "$apt"/download/juce_8.0.*.dsc 2>/dev/null | head -n 1 || true)
  if [ -z "$dsc" ]; then
    echo "setup: Debian $juce_release does not offer JUCE 8.0.x" >&2
    exit 1
  fi
  local version
  version=$(basename "$dsc" .dsc); version=${version#juce_}; version=${version%%+*}; version=${version%%-*}
  rm -rf "$cache/juce-$version.tmp"
  dpkg-source --no-check -x "$dsc" "$cache/juce-$version.tmp" >/dev/null
  mv "$cache/juce-$version.tmp" "$cache/juce-$version"
  rm -f "$cache"/juce_*.tar.* "$cache"/juce_*.dsc
  ln -sfn "$cache/juce-$version" "$cache/juce"
}

configure_ccache() {
  command -v ccache >/dev/null || return 0
  # JUCE stamps __DATE__/__TIME__ into a few files; without this nothing hits.
  ccache --get-config sloppiness 2>/dev/null | grep -q time_macros || ccache --set-config sloppiness=time_macros
}

mkdir -p "$cache"
install_packages
fetch_juce
bash "$here/scripts/patch-juce.sh" >/dev/null
configure_ccache
if [ -f "$here/panel/package.json" ] && [ ! -d "$here/panel/node_modules" ]; then
  echo "setup: installing the page tests' npm packages"
  (cd "$here/panel" && npm ci --silent --no-audit --no-fund)
fi
