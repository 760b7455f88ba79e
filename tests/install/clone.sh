#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A fresh clone, in a folder only its owner can enter, as a new player or a packager takes it:
# `./play.sh --version`, then the commands of the README's "Installing and packaging" block in
# their order (installs go below DESTDIR), and `dpkg-buildpackage -us -uc -b` in a second clean
# clone. Both routes give the same package (files, modes, control fields) and lintian passes
# the second one too. Clones take what is committed in SOURCE_DIR.
#   clone.sh SOURCE_DIR
set -euo pipefail
source_dir=$(cd "$1" && pwd)
fail() { echo "clone: $*"; exit 1; }
git -C "$source_dir" rev-parse --verify -q HEAD > /dev/null || { echo "clone: $source_dir is no git checkout"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
[ "$(stat -c %a "$work")" = 700 ] || fail "$work is open to others"
echo "clone: $(git -C "$source_dir" log -1 --format='%h %s')"

git clone -q "$source_dir" "$work/player"
cd "$work/player"
./play.sh --version > "$work/play.txt" 2>&1 || fail "./play.sh --version: $(tail -20 "$work/play.txt")"
version=$(sed -n 's/^project(tuvak VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
# The build's progress comes first; the game's answer is the last line.
[ "$(tail -1 "$work/play.txt")" = "tuvak $version" ] || fail "./play.sh --version ended with '$(tail -1 "$work/play.txt")'"
echo "clone: $ ./play.sh --version: $(tail -1 "$work/play.txt")"

# The README's first block there, line by line without its comments; an install to the prefix lands below
# DESTDIR instead.
block=$(awk '/^## Installing and packaging/ { section = 1 }
             section && /^```/ { if (inside) exit; inside = 1; next }
             inside { sub(/ *#.*/, ""); print }' README.md)
[ -n "$block" ] || fail "the README has no install block"
while IFS= read -r command; do
  [ -n "$command" ] || continue
  echo "clone: $ $command"
  DESTDIR="$work/stage" bash -c "$command" > "$work/step.txt" 2>&1 || fail "'$command': $(tail -20 "$work/step.txt")"
done <<< "$block"
[ -x "$work/stage/usr/games/tuvak" ] || fail "the README's install put no program in $work/stage/usr/games"
cpack_deb=$(ls build/tuvak_"${version}"_*.deb) || fail "the README's commands made no .deb"

git clone -q "$source_dir" "$work/packager/tuvak"
(cd "$work/packager/tuvak" && dpkg-buildpackage -us -uc -b > "$work/dpkg-buildpackage.txt" 2>&1) ||
  fail "dpkg-buildpackage: $(tail -30 "$work/dpkg-buildpackage.txt")"
dh_deb=$(ls "$work/packager/tuvak_${version}_"*.deb)

# What each package installs, with modes, and the control fields that describe it.
# The archive's own "./" entry is there or not by the tool that packed it.
contents() { dpkg-deb -c "$1" | awk '$6 != "./" { print $1, $6 }' | sort; }
diff <(contents "$cpack_deb") <(contents "$dh_deb") > "$work/diff.txt" ||
  fail "the packages hold different files (< CPack, > dpkg-buildpackage): $(cat "$work/diff.txt")"
for field in Package Version Architecture Maintainer Section Priority Depends Description; do
  [ "$(dpkg-deb -f "$cpack_deb" "$field")" = "$(dpkg-deb -f "$dh_deb" "$field")" ] ||
    fail "$field differs: '$(dpkg-deb -f "$cpack_deb" "$field")' and '$(dpkg-deb -f "$dh_deb" "$field")'"
done
lintian --info --fail-on error,warning "$dh_deb" > "$work/lintian.txt" 2>&1 ||
  fail "lintian on the dpkg-buildpackage .deb: $(cat "$work/lintian.txt")"
echo "clone: the two packages hold the same $(contents "$dh_deb" | wc -l) entries"
echo "clone: ok"
