#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The installed game: a staged DESTDIR install runs as it is, from any folder, as a player who
# cannot write its data folder; high scores and screenshots land in the player's data folder
# and the shipped table stays untouched. The desktop file, metainfo and man page validate, the
# documents speak of the installed copy, and the .deb passes lintian. As root, the .deb is also
# installed, played and removed.
#   install.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
fail() { echo "install: $*"; exit 1; }

DESTDIR="$work/stage" cmake --install "$build" --prefix /usr > /dev/null
stage="$work/stage/usr"
data="$stage/share/games/tuvak"
[ -x "$stage/games/tuvak" ] || fail "no program in games/"
[ -f "$data/Graphic/MAIN.spr" ] || fail "no data in share/games/tuvak/"
cp "$data/data/hs.DAT" "$work/shipped_hs.DAT"
version=$("$stage/games/tuvak" --version)
[ "$version" = "tuvak $(sed -n 's/^project(tuvak VERSION \([0-9.]*\).*/\1/p' "$here/../../CMakeLists.txt")" ] ||
  fail "--version says '$version'"

# Validators: desktop entry, AppStream (with its hints), man page; each icon a PNG of its size.
# The desktop file is named by the AppStream id, which the metainfo launches.
metainfo=("$stage/share/metainfo/"*.metainfo.xml)
[ ${#metainfo[@]} -eq 1 ] || fail "expected one metainfo file: ${metainfo[*]}"
id=$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "${metainfo[0]}")
[ "$(basename "${metainfo[0]}")" = "$id.metainfo.xml" ] || fail "metainfo file name and id '$id' differ"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "${metainfo[0]}" || fail "metainfo launches another id"
desktop-file-validate "$stage/share/applications/$id.desktop" || fail "desktop file $id.desktop"
appstreamcli validate --pedantic --no-net "${metainfo[0]}" > "$work/as.txt" ||
  fail "metainfo: $(cat "$work/as.txt")"
grep -q "release version=\"${version#tuvak }\"" "${metainfo[0]}" || fail "metainfo version"
man_warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$stage/share/man/man6/tuvak.6.gz" 2>&1 > "$work/man.txt")
[ -z "$man_warnings" ] || fail "man page warnings: $man_warnings"
grep -q "tuvak ${version#tuvak }" "$work/man.txt" || fail "man page does not show the version"
# The documents name the folders of the prefix, not of the staging folder.
data_path=${data#"$work/stage"}
grep -q "^ *$data_path\$" "$work/man.txt" || fail "the man page does not name the data folder $data_path"
for size in 16 24 32 48 64 128 256; do
  icon="$stage/share/icons/hicolor/${size}x${size}/apps/tuvak.png"
  [ "$(identify -format '%wx%h' "$icon")" = "${size}x${size}" ] || fail "icon $icon"
done

# README.TXT goes with the documents and tells where this copy reads and writes; the game
# folder's page, which speaks of its own folder, is not installed.
doc="$stage/share/doc/tuvak"
[ ! -e "$data/README.TXT" ] || fail "the game folder's README.TXT is in the data folder"
for wanted in "from $data_path" "in your own folder ~/.local/share/tuvak" '($XDG_DATA_HOME/tuvak when XDG_DATA_HOME is set)'; do
  grep -qF "$wanted" "$doc/README.TXT" || fail "README.TXT does not say '$wanted'"
done
! grep -q "in this folder" "$doc/README.TXT" || fail "README.TXT says the game writes in its own folder"
[ "$(zcat "$doc/changelog.gz" | head -1)" = "tuvak (${version#tuvak }) unstable; urgency=medium" ] ||
  fail "changelog.gz does not start with this version: $(zcat "$doc/changelog.gz" | head -1)"

# The player: not root, so the read-only data folder is really read-only.
player=()
if [ "$(id -u)" -eq 0 ]; then
  player=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
chmod -R a-w "$data"
mkdir -p "$work/home" "$work/elsewhere"
[ "$(id -u)" -eq 0 ] && chown nobody:nogroup "$work/home" "$work/elsewhere"
as_player() {  # PROGRAM ARGS...: run in another folder with the player's own data folder
  (cd "$work/elsewhere" && "${player[@]}" env HOME="$work/home" XDG_DATA_HOME="$work/home/share" "$@")
}
user_dir="$work/home/share/tuvak"

help=$(as_player "$stage/games/tuvak" --help)
grep -q "read from  *$data" <<< "$help" || fail "--help does not name the data folder: $help"
grep -q "saved in  *$user_dir" <<< "$help" || fail "--help does not name the user's folder: $help"

# A screenshot from the main menu, then a whole game that enters a high score.
printf '30 S\n40\n' > "$work/shot.txt"
as_player "$stage/games/tuvak" --headless --script "$work/shot.txt" --frames 60 > /dev/null
[ -f "$user_dir/screenshot1.bmp" ] || fail "no screenshot in $user_dir: $(ls -R "$work/home")"
cmp -s "$user_dir/data/hs.DAT" "$work/shipped_hs.DAT" || fail "the first run did not copy the shipped table"
# The whole game of the replay table, whose name entry saves the table it ships beside it.
# The player reads the key script from a copy: the checkout may be closed to other users.
cp -p "$here/../replays/game.keys" "$work/game.keys"
line=$(grep '^game.keys ' "$here/../replays/expected.txt")
options=${line#game.keys }
expected=${options#* -> }
options=${options%% -> *}
# shellcheck disable=SC2086  # the options are words of the table
summary=$(as_player "$stage/games/tuvak" --headless $options --script "$work/game.keys" --summary)
[ "$summary" = "$expected" ] || fail "game: got '$summary', expected '$expected'"
cmp "$user_dir/data/hs.DAT" "$here/../replays/game_hs.DAT" || fail "the new high score is not in $user_dir"
cmp "$data/data/hs.DAT" "$work/shipped_hs.DAT" || fail "the shipped table changed"
written=$(find "$work" -newer "$work/shipped_hs.DAT" -type f ! -path "$user_dir/*" ! -path "$work/*.txt")
[ -z "$written" ] || fail "files written outside the user's folder: $written"
chmod -R u+w "$data"

# The .deb: built, checked as a distribution would, and as root installed, played, removed.
rm -f "$build"/tuvak_*.deb
(cd "$build" && cpack -G DEB > "$work/cpack.txt") || fail "cpack: $(cat "$work/cpack.txt")"
deb=$(ls "$build"/tuvak_*.deb)
dpkg-deb -f "$deb" Depends | grep -q 'libsdl2-2.0-0' || fail "the .deb does not depend on SDL: $(dpkg-deb -f "$deb" Depends)"
lintian --info --fail-on error,warning "$deb" > "$work/lintian.txt" 2>&1 || fail "lintian: $(cat "$work/lintian.txt")"
echo "lintian: no errors or warnings; its notes:"
cat "$work/lintian.txt"
if [ "$(id -u)" -ne 0 ]; then
  echo "install: ok (not root: the .deb was not installed)"
  exit 0
fi
dpkg -i "$deb" > "$work/dpkg.txt" || fail "dpkg -i: $(cat "$work/dpkg.txt")"
trap 'dpkg -r tuvak > /dev/null 2>&1 || true; rm -rf "$work"' EXIT
rm -rf "$user_dir"
as_player /usr/games/tuvak --headless --script "$work/shot.txt" --frames 60 > /dev/null
[ -f "$user_dir/screenshot1.bmp" ] || fail "the packaged game saved no screenshot in $user_dir"
dpkg -r tuvak > "$work/dpkg.txt" || fail "dpkg -r: $(cat "$work/dpkg.txt")"
[ ! -e /usr/games/tuvak ] && [ ! -e /usr/share/games/tuvak ] || fail "dpkg -r left files behind"
echo "install: ok"
