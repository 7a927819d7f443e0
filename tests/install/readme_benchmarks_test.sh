#!/usr/bin/env bash
# One of the README's benchmark blocks, taken from its text and run as
# written, made small by the benchmark's own knobs (fewer pages, one seed,
# one run), in a copy of the project made of links to the source's files: the
# release trees that the block builds stay out of the source's folder, and
# are kept in the build folder for the next run. A benchmark ends with status
# 1 when it misses a goal, as it may by chance on a shared machine: 0 or 1
# passes, any other status fails, and so does output without the lines that
# the README shows, in their shape (the same words, any figures).
# Usage: readme_benchmarks_test.sh BUILD_DIR SOURCE_DIR speed|quality|ocr
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/install_helpers.sh"
name=${3-}

# name, the first line of the README's block, the knobs that make it small
# ("-": none), and the start of the first line of the README's block of its
# output ("-": the README shows none, and the lines below stand for it).
table=$(cat <<'TABLE'
speed	cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release	-	-
quality	bench/quality/run	SEEDS=1 KINDS=gradient JOBS=3	seed 1:
ocr	python/bench/run	KINDS=shadow-narrow RUNS=1 JOBS=3	ocrmypdf: CER
TABLE
)
# The speed benchmark's lines: a ratio for each cost the README names, with
# its goal, and the worst of them.
speed_lines='cell edit/cell copy ratio: 1.17 (goal 3.0)
window cell edit/cell copy ratio: 1.21 (goal 3.0)
analysis/parallel copy ratio: 1.36 (goal 1.3)
--grid otsu --cells 27 --smooth/analysis ratio: 1.65 (goal 2.0)
open/parallel read ratio: 1.33 (goal 1.3)
save/write + sync ratio: 0.98 (goal 1.3)
cores: 15
worst ratio to goal: 1.05'
IFS=$'\t' read -r _ first knobs output_start < <(awk -F'\t' -v name="$name" '$1 == name' <<<"$table")
[[ -n ${first-} ]] || fail "usage: $0 BUILD_DIR SOURCE_DIR speed|quality|ocr"
[[ $knobs != - ]] || knobs=

readme_blocks blocks
block_where() {  # exact|start line -> the first block whose first line is (or starts with) line
  local block line
  for block in $(ls blocks | sort -n); do
    line=$(head -n 1 "blocks/$block")
    [[ $line == "$2" || ($1 == start && $line == "$2"*) ]] && { echo "$work/blocks/$block"; return 0; }
  done
  return 1
}
block=$(block_where exact "$first") || fail "no README block begins with: $first"
if [[ $output_start == - ]]; then
  shown=$work/shown.txt
  echo "$speed_lines" >"$shown"
else
  shown=$(block_where start "$output_start") || fail "no README block of output begins with: $output_start"
fi

# The project as links, but for its build folder.
root=$build_dir/readme_benchmarks/$name
mkdir -p "$root" || fail "no folder $root"
find "$root" -mindepth 1 -maxdepth 1 -type l -delete
for entry in "$source_dir"/*; do
  [[ $(basename "$entry") == build ]] || ln -s "$entry" "$root/" || fail "no link to $entry"
done

# The speed block builds with -j and no count, as many jobs as make starts:
# its tree is built first with a bounded count, so that the block's own lines
# find it built.
if [[ $name == speed ]]; then
  (cd "$root" && cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release >/dev/null \
     && cmake --build build/bench --target speed_bench -j"${JOBS:-5}" >/dev/null) >build.log 2>&1 \
    || { tail -n 40 build.log; fail "building the speed benchmark"; }
fi

echo "block: $(paste -sd ';' "$block")${knobs:+, with $knobs}"
(cd "$root" && env $knobs bash -e -c "$(cat "$block")") >out.txt 2>err.txt
status=$?
cat out.txt
rm -rf "$root/build/quality" "$root/build/ocr"  # the benchmarks' pages and results
[[ $status -eq 0 || $status -eq 1 ]] || { tail -n 40 err.txt; fail "the block ended with status $status"; }

# Each line shown, in shape (its words, a number in place of each figure),
# begins a line of the output; the README's output ends the output, its last
# line's shape the whole last line (the speed benchmark's goals missed come
# after its lines).
python3 - "$shown" out.txt "$output_start" <<'PY' || { tail -n 40 err.txt; fail "the output has not the lines that the README shows"; }
import re
import sys

shown = open(sys.argv[1]).read().splitlines()
printed = open(sys.argv[2]).read().splitlines()
number = r"[-+]?[0-9]+(?:\.[0-9]+)?"


def shape(line):
    return "".join(number if k % 2 else re.escape(part) for k, part in enumerate(re.split(f"({number})", line)))


for line in shown:
    if not any(re.match(shape(line), out) for out in printed):
        sys.exit(f"no line of the shape of: {line}")
if sys.argv[3] != "-" and not (printed and re.fullmatch(shape(shown[-1]), printed[-1])):
    sys.exit(f"the last line is not of the shape of: {shown[-1]}")
PY
if [[ $name == speed ]]; then
  # A goal missed is named, and then only, with status 1.
  missed=$(grep -c '^goal missed: ' out.txt)
  [[ $status -eq $((missed > 0)) ]] || fail "status $status with $missed goal(s) missed"
fi
echo "the README's lines are there in shape; status $status"
