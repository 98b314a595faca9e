#!/bin/sh
# Checks a built Debian package as a user's machine would see it: its control fields, the
# files a desktop needs at their places, and that its program starts from the unpacked tree.
# Usage: packaging/check-package.sh PACKAGE_DIR VERSION APP_ID README
set -eu
dir=$1 version=$2 id=$3 readme=$4

fail() { echo "FAIL: $*" >&2; exit 1; }

set -- "$dir"/listtree_"$version"_*.deb
if [ $# -ne 1 ] || [ ! -f "$1" ]; then
    fail "expected one listtree $version package in $dir, found: $*"
fi
deb=$1

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = listtree ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)'"
[ "$(field Section)" = utils ] || fail "Section is '$(field Section)'"
field Maintainer | grep -Eq '^[^<]+ <[^>]+@[^>]+>$' || fail "Maintainer is '$(field Maintainer)'"
# Dependencies: the C library and Qt's widgets from the binary, Qt's platform plugins by name.
for lib in libc6 libqt6widgets6 qt6-qpa-plugins; do
    field Depends | grep -Eq "(^|, )$lib( |,|$)" || fail "Depends lacks $lib: $(field Depends)"
done
# The extended description is the README's first paragraph, word for word, without markup.
words() { tr -s ' \n' '  ' | sed 's/^ //; s/ $//'; }
expected=$(awk 'NR > 1 && NF { found = 1; print; next } found { exit }' "$readme" | tr -d '`' | words)
actual=$(field Description | sed 1d | words)
[ "$actual" = "$expected" ] || fail "extended description differs from the README:
  package: $actual
  README:  $expected"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb --extract "$deb" "$scratch/root"
usr=$scratch/root/usr

desktop=$usr/share/applications/$id.desktop
for file in "$desktop" "$usr/share/metainfo/$id.metainfo.xml" \
    "$usr/share/icons/hicolor/scalable/apps/$id.svg" "$usr/share/doc/listtree/copyright"; do
    [ -f "$file" ] || fail "missing ${file#"$scratch/root"}"
done

# The AppStream data must name the shipped menu entry, and the entry a program and an icon
# that the package ships.
appstreamcli validate-tree --no-net "$scratch/root" || fail "the unpacked tree does not validate"
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
icon_name=$(sed -n 's/^Icon=//p' "$desktop")
[ -x "$usr/bin/$exec_name" ] || fail "Exec=$exec_name is not in /usr/bin"
[ -f "$usr/share/icons/hicolor/scalable/apps/$icon_name.svg" ] || fail "Icon=$icon_name is not shipped"

# Started in an empty folder (no list.txt) on the offscreen platform, the program shows its
# window and waits; still running when the timeout ends means it started.
mkdir "$scratch/empty"
cd "$scratch/empty"
status=0
QT_QPA_PLATFORM=offscreen timeout 5 "$usr/bin/$exec_name" </dev/null || status=$?
[ "$status" -eq 124 ] || fail "the program exited with status $status instead of running"
echo "package ok: $deb"
