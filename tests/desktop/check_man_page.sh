#!/usr/bin/env bash
# Renders a manual page as lintian does and fails on any warning of groff
# or man.
#   check_man_page.sh <page>
set -euo pipefail
warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
  man --warnings -E UTF-8 -l -Tutf8 -Z "$1" 2>&1 >/dev/null)
if [[ -n $warnings ]]; then
  echo "FAIL: $1 renders with warnings:" >&2
  echo "$warnings" >&2
  exit 1
fi
