#!/usr/bin/env bash
# The README's command blocks, taken from its own text and run as written by
# a user who has just run ./scripts/run.sh: in a book folder whose
# build/install is this build installed, with scans/ of A4 text pages at
# 300 dpi (names with spaces and letters beyond ASCII, a TIFF of two pages)
# and page1.json the README's settings example. Each block runs in a fresh
# copy of that folder, and every page it makes must look like a page: each
# input page has its result, black and white, with an ink share between 1 and
# 25 %; a PDF has one A4 page a result page, in the book's order, each a
# CCITT image; the searchable PDF has text. Every block of the README is in
# the table below: run here, or run by the test or CI step it names, or a
# sample of output; a block the table does not know fails the test.
# Usage: readme_commands_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/install_helpers.sh"

python=/usr/bin/python3  # Debian's, with Pillow
for tool in img2pdf ocrmypdf pdfinfo pdfimages pdftotext man "$python"; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (./scripts/setup-debian.sh test installs it)"
done

# ---- The README's blocks ------------------------------------------------------
readme_blocks blocks

# The first line of each block, what is done with it, and why.
#   run       run here as written, then its results checked
#   settings  the settings example: the book's page1.json
#   elsewhere not run here; the test or CI step named runs it
#   output    what a command prints, not a command
table=$(cat <<'TABLE'
./scripts/run.sh	elsewhere	it builds a release tree and opens the window; install.moved_tree_runs_and_uninstalls installs the same tree and starts its window, and the lines it prints are the block "export PATH=...", run here
./scripts/test.sh	elsewhere	the whole suite with fuzzing: .ci/run runs it
./scripts/test.sh --quick	elsewhere	this suite without fuzzing, run by hand before each commit; .ci/run runs ./scripts/test.sh, the same and the fuzzing
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release	elsewhere	install.readme_speed_benchmark runs this block from this text in a release tree of its own and checks its ratio lines
{	settings	the README's settings example
morvask55-batch --settings page1.json --format tiff --out done/ scans/	run	the searchable PDF
morvask55-batch --settings page1.json --out done/ scans/	run	the settings on every page
export PATH="$PWD/build/install/bin:$PATH"	run	right after ./scripts/run.sh
left out, not pictures: scans/notes.txt, scans/cover.gif, scans/book.pdf	output	batch_command_tests BatchScans.RecursiveMirrorsSubfoldersAndWhatIsLeftOutIsNamed
morvask55-batch --level1 150 --out done/ scans/	run	a level without settings
morvask55-batch --grid otsu --out done/ scans/	run	each page's own levels
morvask55-batch --grid otsu --cells 27 --smooth --report report/ --out done/ scans/	run	the report of the pages beside the results
morvask55-batch --grid otsu --sample 12 --report sample/ --out preview/ scans/	run	a sample with its report (12 pages or fewer: the book's are all of them)
find scans -type f -print0 | morvask55-batch -0 --files-from - --level1 150 --out done/	run	the names from find, ended by NUL
morvask55-batch: level1 "abc" is not a number; it is read as 0	output	batch_command_tests BatchCommand.WarningsAboutTheSettingsComeOnce
scans/page3.bmp: Bitmap image is not valid.	output	batch_command_tests BatchCommand.EachFailureGetsOneLineAndTheBatchGoesOn
interrupted: written 120 pages from 120 files, failed 0, skipped 0, not done 80 in 3.1 s	output	batch_command_tests BatchStop
parallel --sshlogin 8/scanner1,8/scanner2,: --workdir . \	elsewhere	install.parallel_recipes_over_ssh runs it from this text in every --format
parallel --sshlogin 8/scanner1,8/scanner2 --workdir ... \	elsewhere	install.parallel_recipes_over_ssh runs it from this text in every --format
#!/bin/sh	elsewhere	the Slurm array script: install.slurm_array_over_a_book submits it from this text to a one-node Slurm cluster of its own and checks every page done once
sbatch book.sh	elsewhere	install.slurm_array_over_a_book submits the script so
sbatch --array=3 book.sh	elsewhere	install.slurm_array_over_a_book resubmits the third task so, after its results are deleted
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DMORVASK_TESTS=OFF	elsewhere	install.moved_tree_runs_and_uninstalls installs a build folder into a prefix and uninstalls it
(cd build/release && cpack -G DEB)	elsewhere	a root install: install.debian_package builds the three packages from a build folder, checks the programs' two with lintian, unpacks each alone and both together into scratch folders (dpkg-deb -x, as apt-get install would put them under /usr) and runs their programs; python.debian_package checks the module's
apt-get install ./build/release/morvask55-batch_5_amd64.deb	elsewhere	a root install on a node: install.debian_package unpacks the batch's package alone and runs it there, and checks that its Depends name no desktop library; the count of packages it installs was measured on a minimal Debian 12 root
bench/quality/run	elsewhere	install.readme_quality_benchmark runs it from this text on one seed of one kind of page
seed 1: otsu-grid CER 0.30%, finer CER 0.24%, best peer CER 5.87%	output	install.readme_quality_benchmark checks that bench/quality/run prints lines of this shape
./scripts/setup-debian.sh run	elsewhere	python.installed_module runs its install and PYTHONPATH lines on this build folder, whose build made what the lines before it make
apt-get install ./build/release/python3-morvask55_5_amd64.deb	elsewhere	a root install: python.debian_package builds the packages from a build folder, checks the module's with lintian, unpacks it into a scratch folder (dpkg-deb -x, as apt-get install would put it under /usr) and imports its module
/usr/bin/python3 - <<'PY'	elsewhere	python.installed_module runs it with the module installed by the install block
ocrmypdf --plugin morvask55.ocrmypdf scan.pdf scan-searchable.pdf	elsewhere	python.plugin runs each of its lines on a colour scan of degraded pages
python/bench/run	elsewhere	install.readme_ocr_benchmark runs it from this text on one kind of page, each timing run once
ocrmypdf: CER 10.72% without the plugin, 0.42% with it; 1-bit PDF 19.4 times smaller; plugin's cost 1.9% (-19.8% in OCRmyPDF's time)	output	install.readme_ocr_benchmark checks that python/bench/run ends with a line of this shape
TABLE
)
account() {  # first line -> "kind<TAB>why", or nothing
  awk -F'\t' -v line="$1" '$1 == line { print $2 "\t" $3; exit }' <<<"$table"
}

# ---- The book folder ----------------------------------------------------------
book=$work/book
install_into "$book/build/install"
"$python" "$here/make_scans.py" "$book/scans" 300 >scans.txt || fail "making the scans"
unknown=0
for block in blocks/*; do
  first=$(head -n 1 "$block")
  entry=$(account "$first")
  if [[ -z $entry ]]; then
    echo "FAIL: a README block that the table does not account for: [$first]" >&2
    unknown=$((unknown + 1))
  fi
  [[ ${entry%%$'\t'*} == settings ]] && cp "$block" "$book/page1.json"
done
[[ $unknown -eq 0 ]] || fail "$unknown README block(s) neither run here nor named as run elsewhere"
[[ -s $book/page1.json ]] || fail "no settings example in the README"

# ---- The checks -----------------------------------------------------------------
# The results of scans/ in the format, one line each: "NAME<TAB>PAGES",
# NAME without its folder, in the book's order.
expected_results() {  # format
  local name pages base
  while IFS=$'\t' read -r name pages; do
    base=${name%.*}
    case $1 in
      tiff) echo "$base.tif	$pages" ;;
      *) if [[ $pages -eq 1 ]]; then
           [[ $1 == bmp && $name == *.bmp ]] && echo "$name	1" || echo "$base.$1	1"
         else
           for page in $(seq "$pages"); do echo "$base-$page.$1	1"; done
         fi ;;
    esac
  done <scans.txt
}

# The ink share of every page of the files, "FILE<TAB>PAGE<TAB>PER CENT".
ink_shares() { "$python" "$here/ink_share.py" "$@"; }

check_pages() {  # what shares-file: every share between 1 and 25 %
  awk -F'\t' -v what="$1" '$3 < 1 || $3 > 25 { print "FAIL: " what ": " $1 " page " $2 " has " $3 " % ink" > "/dev/stderr"; bad = 1 }
                           END { exit bad }' "$2"
}

check_pdf() {  # pdf results-shares-file
  local pdf=$1 pages
  pages=$(wc -l <"$2")
  pdfinfo "$pdf" >pdfinfo.txt || fail "pdfinfo $pdf"
  grep -qE "^Pages: +$pages$" pdfinfo.txt || { cat pdfinfo.txt; fail "$pdf: not $pages pages"; }
  pdfinfo -f 1 -l "$pages" "$pdf" | awk '/^Page +[0-9]+ size:/ { w = $4 + 0; h = $6 + 0
      if (w < 594.5 || w > 595.5 || h < 841.5 || h > 842.5) { print "FAIL: page " $2 " is " w " x " h " pt" > "/dev/stderr"; bad = 1 } }
      END { exit bad }' || fail "$pdf: pages that are not A4"
  # page num type width height color comp bpc enc ...
  pdfimages -list "$pdf" | awk 'NR > 2 { n++; if ($3 != "image" || $4 != 2480 || $5 != 3508 || $8 != 1 || $9 != "ccitt") {
      print "FAIL: not a 1-bit CCITT image of 2480 x 3508: " $0 > "/dev/stderr"; bad = 1 } }
      END { exit bad || n != '"$pages"' }' || fail "$pdf: not one CCITT image a page"
  # The book's order: the images' ink, page by page, is that of the results
  # in the order of the scans.
  rm -rf images && mkdir images && pdfimages -tiff "$pdf" images/page || fail "pdfimages -tiff $pdf"
  ink_shares images/*.tif | cut -f3 >pdf-order.txt
  cut -f3 "$2" >book-order.txt
  diff book-order.txt pdf-order.txt >&2 || fail "$pdf: the pages are not in the book's order (< the book, > the PDF)"
}

# ---- Each block that runs here ----------------------------------------------------
ran=0
for block in blocks/*; do
  entry=$(account "$(head -n 1 "$block")")
  [[ ${entry%%$'\t'*} == run ]] || continue
  ran=$((ran + 1))
  echo "block: $(paste -sd ';' "$block")"
  rm -rf run && cp -a "$book" run || fail "no copy of the book folder"
  (
    cd run || exit 1
    # As typed at a prompt after ./scripts/run.sh: each line in turn, the
    # first that fails ends the block; then whether the completion it loads
    # is there.
    PATH=$PWD/build/install/bin:$PATH MANPAGER=cat PAGER=cat MANWIDTH=80 \
      bash -e -c "$(cat "../$block")"$'\n''complete -p morvask55-batch >../completion.txt 2>/dev/null || true' \
      >../block.out 2>../block.err
  )
  status=$?
  [[ $status -eq 0 ]] || { cat block.out block.err; fail "the block ended with status $status"; }
  # A real page's settings fit the scans: no word about another size.
  ! grep -q "the settings were saved on a picture of" block.err || { cat block.err; fail "the settings example is not the scans' page size"; }
  format=$(grep -oE -- '--format [a-z]+' "$block" | tail -n 1 | cut -d' ' -f2)
  out=$(grep -oE -- '--out [^ ]+' "$block" | tail -n 1 | cut -d' ' -f2)
  out=${out%/}
  expected_results "${format:-tiff}" >expected.txt
  cut -f1 expected.txt | LC_ALL=C sort >expected-names.txt
  (cd "run/$out" && ls -A) | LC_ALL=C sort >names.txt
  diff expected-names.txt names.txt >&2 || { cat block.err; fail "not the results expected (< expected, > found)"; }
  results=()
  while IFS=$'\t' read -r name _; do results+=("run/$out/$name"); done <expected.txt
  ink_shares "${results[@]}" >shares.txt || fail "results that are not black and white"
  [[ $(wc -l <shares.txt) -eq $(awk -F'\t' '{ n += $2 } END { print n }' scans.txt) ]] || fail "not a result page for every page"
  check_pages "$(head -n 1 "$block")" shares.txt || fail "pages that do not look like pages"
  sed 's|^run/||' shares.txt
  if grep -q img2pdf "$block"; then
    check_pdf run/book.pdf shares.txt
    echo "book.pdf: $(wc -l <shares.txt) A4 pages of CCITT images in the book's order"
  fi
  if grep -q ocrmypdf "$block"; then
    check_pdf run/book-searchable.pdf shares.txt
    pdftotext run/book-searchable.pdf text.txt || fail "pdftotext"
    [[ $(grep -oiE 'quick|wizards|grocer' text.txt | wc -l) -ge 10 ]] || fail "book-searchable.pdf has no text that OCR found"
    echo "book-searchable.pdf: the same pages, with their text"
  fi
  report=$(grep -oE -- '--report [^ ]+' "$block" | tail -n 1 | cut -d' ' -f2)
  if [[ -n $report ]]; then
    # A card and a row for every page, each written.
    [[ -s run/$report/index.html ]] || fail "no run/$report/index.html"
    pages=$(awk -F'\t' '{ n += $2 } END { print n }' scans.txt)
    [[ $(grep -c '<article class="card' "run/$report/index.html") -eq $pages ]] || fail "run/$report/index.html: not a card a page"
    [[ $(grep -c ',written,' "run/$report/pages.csv") -eq $pages ]] || fail "run/$report/pages.csv: not a written row a page"
    echo "$report: a card and a row for each of the $pages pages"
  fi
  if grep -q '^source ' "$block"; then
    grep -q -- '-F _morvask55_batch' completion.txt || fail "the completion is not loaded after: $(grep '^source ' "$block")"
    # The printed lines of ./scripts/run.sh are these.
    grep -qF 'source "$prefix/share/bash-completion/completions/morvask55-batch"' "$source_dir/scripts/run.sh" \
      || fail "./scripts/run.sh does not print the line that loads the completion"
  fi
  if grep -q '^man ' "$block"; then
    grep -q -- '--paper' block.out || fail "man morvask55-batch did not show the manual page"
  fi
done
[[ $ran -gt 0 ]] || fail "no README block ran"
echo "README: $ran command blocks ran as written and gave clean pages"
