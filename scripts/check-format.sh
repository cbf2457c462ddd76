#!/usr/bin/env bash
# Fails when a C++ file of ours does not match .clang-format.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
find source tools tests bench fuzz -name '*.h' -o -name '*.cpp' | sort \
  | xargs clang-format --dry-run -Werror
