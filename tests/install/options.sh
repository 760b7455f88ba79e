#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# `tuvak --help` and the man page list the same options, each with the same argument name:
# an option added to one and not the other fails here.
#   options.sh GAME_DIR SOURCE_DIR
set -euo pipefail
game=$(cd "$1" && pwd)/tuvak
man_page=$2/packaging/tuvak.6.in
fail() { echo "options: $*"; exit 1; }

# "--stage N" or "--help" per line, from the tags of an option list: the text before the first
# gap of two spaces, split at its commas.
entries() {
  sed -e 's/^ *//' -e 's/  .*//' | tr ',' '\n' | sed -e 's/^ *//' -e 's/ *$//' | grep -E '^--[a-z]' | sort -u
}
# --help: the indented lines that start with an option.
help_list=$("$game" --help | grep -E '^  +--' | entries)
# The man page: the tags of its OPTIONS section, which stand at the first indent.
man_list=$(LC_ALL=C MANWIDTH=200 man -l "$man_page" 2>/dev/null |
  sed -n '/^OPTIONS/,/^[A-Z]/p' | grep -E '^ {7}--' | entries)

echo "--help:   $(tr '\n' ' ' <<< "$help_list")"
echo "man page: $(tr '\n' ' ' <<< "$man_list")"
grep -qx -- '--help' <<< "$help_list" || fail "found no options in --help"
grep -qx -- '--stage N' <<< "$man_list" || fail "found no options in the man page"
[ "$help_list" = "$man_list" ] ||
  fail "they differ (< only in --help, > only in the man page):
$(diff <(echo "$help_list") <(echo "$man_list") | grep '^[<>]')"
echo "options: ok"
