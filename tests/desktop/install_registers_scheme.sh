#!/usr/bin/env bash
# Installs the build into a temporary prefix, puts the prefix on
# XDG_DATA_DIRS and checks that GIO then finds our entry as the handler of
# the shell's URL scheme; checks the metainfo, the manual page and the
# message catalogues are there.
#   install_registers_scheme.sh <build dir> <app id> <icon source dir> <po dir>
set -euo pipefail
build_dir=$1
app_id=$2
icon_src=$3
po_dir=$4

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix

fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build_dir" --prefix "$prefix" >/dev/null

[[ -x $prefix/bin/plotvane ]] || fail "no executable in bin"
entry=$prefix/share/applications/$app_id.desktop
[[ -f $entry ]] || fail "no desktop entry named $app_id.desktop"
desktop-file-validate "$entry"

# Each bitmap of the icon set lands at its hicolor size, named for the app.
for pair in 16x16.png:16x16 24x24.png:24x24 32x32.png:32x32 48x48.png:48x48 64x64.png:64x64 \
  128x128.png:128x128 128x128@2x.png:256x256; do
  installed=$prefix/share/icons/hicolor/${pair#*:}/apps/$app_id.png
  cmp -s "$icon_src/${pair%%:*}" "$installed" || fail "no ${pair#*:} icon from ${pair%%:*}"
done

# The metainfo describes this entry, and the manual page is there.
metainfo=$prefix/share/metainfo/$app_id.metainfo.xml
[[ -f $metainfo ]] || fail "no metainfo named $app_id.metainfo.xml"
grep -q "<id>$app_id</id>" "$metainfo" || fail "the metainfo's id is not $app_id"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" \
  || fail "the metainfo does not launch $app_id.desktop"
appstreamcli validate-tree --no-net "$prefix"
[[ -f $prefix/share/man/man1/plotvane.1 ]] || fail "no manual page in share/man/man1"

# Each language's catalogue, where the shell's build-time locale folder is
# under the prefix, and it translates.
while read -r lang; do
  [[ -f $prefix/share/locale/$lang/LC_MESSAGES/plotvane.mo ]] || fail "no catalogue for $lang"
done <"$po_dir/LINGUAS"
# (LANGUAGE counts only outside the C locale: the tests' own locale.)
german=$(LOCPATH=$build_dir/test-locales LC_ALL=en_US.UTF-8 LANGUAGE=de \
  TEXTDOMAINDIR=$prefix/share/locale gettext plotvane "Cancel")
[[ $german == Abbrechen ]] || fail "the installed German catalogue gives '$german' for 'Cancel'"

update-desktop-database "$prefix/share/applications"
grep -q "^x-scheme-handler/plotvane=.*$app_id.desktop" "$prefix/share/applications/mimeinfo.cache" \
  || fail "mimeinfo.cache does not list the entry"

# A clean user configuration: only the prefix and the system's data dirs.
# GIO skips an entry whose Exec program is not on PATH.
mkdir -p "$tmp/config" "$tmp/data" "$tmp/cache"
out=$(env -u XDG_CURRENT_DESKTOP \
  XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data" XDG_CACHE_HOME="$tmp/cache" \
  XDG_CONFIG_DIRS="$tmp/config" XDG_DATA_DIRS="$prefix/share:/usr/share" PATH="$prefix/bin:$PATH" \
  gio mime x-scheme-handler/plotvane)
echo "$out"
grep -q "^Default application for .*: $app_id.desktop$" <<<"$out" \
  || fail "gio mime does not name $app_id.desktop as the default"
