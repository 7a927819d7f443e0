#!/usr/bin/env bash
# Writes the bash completion of morvask55-batch from the options its --help
# lists, so that it names every option the program has:
#   make_completion.sh BATCH_PROGRAM OUTPUT
# An option shown as "--name A|B|C" completes to those values; "--settings"
# to .json files and folders, "--out" and "--report" to folders,
# "--files-from" to files and folders; an option shown with any
# other value ("--jobs N") completes to nothing; the rest of the line to
# pictures and folders.
set -euo pipefail
[[ $# -eq 2 ]] || { echo "usage: $0 BATCH_PROGRAM OUTPUT" >&2; exit 2; }
program=$1
output=$2

help=$("$program" --help)
options=()
valued=()
declare -A choices=()
# "  --name", "  --name VALUE" or "  --name A|B", then two blanks or more.
while read -r name value; do
  options+=("$name")
  [[ -n "$value" ]] || continue
  valued+=("$name")
  [[ "$value" == *"|"* ]] && choices[$name]=${value//|/ }
done < <(sed -nE 's/^ {1,8}(--[a-z0-9][a-z0-9-]*)( ([^ ]+))?( {2,}.*)?$/\1 \3/p' <<<"$help")
[[ ${#options[@]} -gt 0 ]] || { echo "$0: no options found in $program --help" >&2; exit 1; }

# Fails, and writes nothing, when a name would break the generated script.
for name in "${options[@]}" "${choices[@]}"; do
  [[ "$name" =~ ^[a-z0-9\ -]+$ ]] || { echo "$0: unexpected option text \"$name\"" >&2; exit 1; }
done

{
  cat <<'HEAD'
# bash completion for morvask55-batch; made from its --help when it was built.
_morvask55_batch() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev="" i=$COMP_CWORD
  ((i > 0)) && prev=${COMP_WORDS[i - 1]}
  # "--name=value": bash splits at "=", so the option is before the "=".
  if [[ $cur == "=" ]]; then
    cur=""
  elif [[ $prev == "=" ]] && ((i > 1)); then
    prev=${COMP_WORDS[i - 2]}
  fi
  COMPREPLY=()
  case $prev in
    --settings)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -d -- "$cur"; compgen -f -X '!*.[jJ][sS][oO][nN]' -- "$cur")
      return ;;
    --out|--report)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
      return ;;
    --files-from)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return ;;
HEAD
  for name in "${!choices[@]}"; do
    printf '    %s) mapfile -t COMPREPLY < <(compgen -W "%s" -- "$cur"); return ;;\n' "$name" "${choices[$name]}"
  done
  others=()
  for name in "${valued[@]}"; do
    case $name in --settings | --out | --report | --files-from) continue ;; esac
    [[ -n "${choices[$name]-}" ]] || others+=("$name")
  done
  if [[ ${#others[@]} -gt 0 ]]; then
    (IFS='|'; printf '    %s) return ;;  # a value of their own\n' "${others[*]}")
  fi
  cat <<EOT
  esac
  if [[ \$cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "${options[*]}" -- "\$cur")
    return
  fi
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen -f -- "\$cur")
}
complete -F _morvask55_batch morvask55-batch
EOT
} >"$output.tmp"
mv "$output.tmp" "$output"
