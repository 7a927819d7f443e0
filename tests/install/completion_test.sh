#!/usr/bin/env bash
# The installed bash completion of morvask55-batch, loaded as bash-completion
# loads it on demand (from the prefix's share/bash-completion/completions) and
# driven through bash's completion variables, as when Tab is pressed.
# Usage: completion_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/install_helpers.sh"

install_into "$work/prefix"
loader=/usr/share/bash-completion/bash_completion
[[ -r $loader ]] || fail "bash-completion is not installed ($loader)"

export XDG_DATA_DIRS=$work/prefix/share
# shellcheck disable=SC1090
source "$loader"
__load_completion morvask55-batch || fail "bash-completion did not find the completion in the prefix"
spec=$(complete -p morvask55-batch) || fail "no completion for morvask55-batch"
function=$(sed -nE 's/.* -F ([^ ]+) .*/\1/p' <<<"$spec")
[[ -n $function ]] || fail "no completion function in: $spec"

# The replies, sorted and joined by "|", for the command line "morvask55-batch
# WORD...", the last word being the one completed; the words are split as
# bash splits them (at "=", too).
replies() {
  COMP_WORDS=(morvask55-batch "$@")
  COMP_CWORD=$#
  COMP_LINE="${COMP_WORDS[*]}"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  "$function" morvask55-batch "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd '|'
}

mkdir -p "$work/files/scans" "$work/files/done" && cd "$work/files" || fail "no scratch folder"
touch page1.json old.JSON notes.txt "two words.json" scans/page2.bmp

help=$("$work/prefix/bin/morvask55-batch" --help)
# The values --help shows for --grid ("--grid fixed|auto"), fixed and auto
# among them.
grid_values=$(sed -nE 's/^ {1,8}--grid ([^ ]+).*/\1/p' <<<"$help" | tr '|' '\n' | LC_ALL=C sort | paste -sd '|')
[[ "|$grid_values|" == *"|auto|"* && "|$grid_values|" == *"|fixed|"* ]] || fail "--help shows no --grid fixed|auto"

failures=0
# words (the last one completed; '' an empty word) -> expected replies
while IFS=$'\t' read -r words expected; do
  eval "set -- $words"
  got=$(replies "$@")
  if [[ $got != "$expected" ]]; then
    echo "FAIL: completing [$words]: got [$got], expected [$expected]" >&2
    failures=$((failures + 1))
  fi
done <<CASES
--gr	--grid
--w	--white-objects|--whole-picture
--grid ''	$grid_values
--grid = a	auto
--grid =	$grid_values
--grid x	
--settings ''	done|old.JSON|page1.json|scans|two words.json
--settings p	page1.json
--settings = t	two words.json
--out ''	done|scans
--out = s	scans
--out page	
--report ''	done|scans
--report = d	done
--report page	
--files-from ''	done|notes.txt|old.JSON|page1.json|scans|two words.json
--files-from n	notes.txt
--files-from = two	two words.json
--files-from scans/	scans/page2.bmp
--jobs ''	
--memory 5	
--settings page1.json --out done/ ''	done|notes.txt|old.JSON|page1.json|scans|two words.json
--level1 150 scans/	scans/page2.bmp
CASES

# Every option that --help lists, and no other, for "--".
options=$(echo "$help" | sed -nE 's/^ {1,8}(--[a-z0-9-]+).*/\1/p' | LC_ALL=C sort | paste -sd '|')
[[ -n $options ]] || fail "no options in --help"
got=$(replies --)
[[ $got == "$options" ]] || { echo "FAIL: completing [--]: got [$got], expected [$options]" >&2; failures=$((failures + 1)); }

[[ $failures -eq 0 ]] || fail "$failures completion case(s)"
echo "completion: every case as expected"
