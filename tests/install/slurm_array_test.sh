#!/usr/bin/env bash
# The README's Slurm array script, as written there, on a Slurm cluster of
# its own: Debian's munged with a key of this test's, slurmctld and slurmd
# with a slurm.conf in a temporary folder, on the loopback at free ports, one
# node. The script goes into a shared folder holding a small book (names with
# spaces and letters beyond ASCII, a TIFF of two pages) and the settings, is
# submitted as the README submits it, and every page must then be done once:
# each task's results its share by the rule of --shard, its log's summary
# counting them. Then one task's results are deleted and the task submitted
# again as the README says: it does them again and nothing else. The daemons
# are stopped by their process ids at the end, whatever happened.
# Skipped (status 77) without Slurm's programs or outside root, whom these
# daemons need to start jobs.
# Usage: slurm_array_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/install_helpers.sh"

for tool in munged slurmctld slurmd sbatch squeue sinfo /usr/bin/python3; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (./scripts/setup-debian.sh test installs it)"
done
[[ $(id -u) -eq 0 ]] || skip "slurmd starts jobs only as root"
# This Slurm's slurmd cannot start without a cgroup file system (v1 or v2),
# which a chroot or a container may not have mounted.
case $(stat -fc %T /sys/fs/cgroup 2>/dev/null) in
  cgroup2fs | tmpfs) ;;
  *) skip "slurmd needs a cgroup file system on /sys/fs/cgroup, and none is mounted here" ;;
esac

# ---- Stopping, whatever happens -------------------------------------------------
pids=()  # the daemons', in the order they started
stop_last() {
  stop_pid "${pids[-1]}"
  unset 'pids[-1]'
}
stop_daemons() {
  while [[ ${#pids[@]} -gt 0 ]]; do stop_last; done
}
jobs=()  # submitted: cancelled at the end, so that no task outlives the test
on_exit() {
  local status=$?
  if [[ $status -ne 0 && $status -ne 77 ]]; then
    for log in "$work"/log/*.log "$work"/shared/book-*.log; do
      [[ -f $log ]] && { echo "---- $log"; tail -n 20 "$log"; }
    done
  fi
  if [[ ${#jobs[@]} -gt 0 ]]; then
    scancel "${jobs[@]}" 2>/dev/null
    for _ in $(seq 50); do
      [[ -z $(squeue -h 2>/dev/null) ]] && break
      sleep 0.1
    done
  fi
  stop_daemons
}

# The pid a daemon wrote into its file, once it has (it forks first).
pid_from() {  # file
  for _ in $(seq 100); do
    [[ -s $1 ]] && { cat "$1"; return 0; }
    sleep 0.1
  done
  return 1
}

# ---- munge ------------------------------------------------------------------------
mkdir -m 700 munge && mkdir state spool log || fail "no folders"
head -c 1024 /dev/urandom >munge/key && chmod 600 munge/key || fail "no munge key"
munged --force --key-file="$work/munge/key" --socket="$work/munge/sock" --log-file="$work/log/munged.log" \
  --pid-file="$work/munge/pid" --seed-file="$work/munge/seed" || { cat log/munged.log; fail "munged did not start"; }
pid=$(pid_from munge/pid) || fail "munged wrote no pid"
pids+=("$pid")

# ---- slurmctld and slurmd, at ports that are free -------------------------------
host=$(hostname -s)
export SLURM_CONF=$work/slurm.conf
write_conf() {  # controller-port node-port
  cat >slurm.conf <<CONF
ClusterName=morvask$$
SlurmctldHost=$host(127.0.0.1)
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$work/munge/sock
CredType=cred/munge
SlurmctldPort=$1
SlurmdPort=$2
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/slurmctld.pid
SlurmdPidFile=$work/slurmd.pid
SlurmctldLogFile=$work/log/slurmctld.log
SlurmdLogFile=$work/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
MpiDefault=none
ReturnToService=2
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
# The node as configured, whatever this machine has: every task of the
# array at once.
SlurmdParameters=config_overrides
NodeName=$host NodeAddr=127.0.0.1 CPUs=32 State=UNKNOWN
PartitionName=test Nodes=$host Default=YES MaxTime=INFINITE State=UP
CONF
}
# Starts a daemon and waits until it listens on its port; 1 when the port
# was taken meanwhile.
start_daemon() {  # name port log pid-file
  local name=$1 port=$2 log=$3 pidfile=$4 pid
  : >"$log"
  "$name" -f "$SLURM_CONF" >>"$log" 2>&1 || { cat "$log"; fail "$name did not start"; }
  if ! pid=$(pid_from "$pidfile"); then
    # It may have ended at once, its port taken, before writing its pid.
    grep -q 'Address already in use' "$log" && return 1
    cat "$log"
    fail "$name wrote no pid"
  fi
  pids+=("$pid")
  for _ in $(seq 100); do
    port_in_use "$port" && return 0
    if ! kill -0 "$pid" 2>/dev/null; then
      unset 'pids[-1]'
      rm -f "$pidfile"
      grep -q 'Address already in use' "$log" && return 1
      cat "$log"
      fail "$name ended"
    fi
    sleep 0.1
  done
  cat "$log"
  fail "$name does not listen on port $port"
}
started=""
for _ in $(seq 20); do
  # Below the system's ephemeral ports (32768 up), which other programs'
  # connections take at any moment.
  controller=$((20000 + RANDOM % 12000))
  node=$((controller + 1))
  port_in_use "$controller" || port_in_use "$node" && continue
  write_conf "$controller" "$node"
  start_daemon slurmctld "$controller" log/slurmctld.log "$work/slurmctld.pid" || continue
  if ! start_daemon slurmd "$node" log/slurmd.log "$work/slurmd.pid"; then
    stop_last  # this try's slurmctld; munged stays
    rm -f "$work/slurmctld.pid"
    continue
  fi
  started=yes
  break
done
[[ -n $started ]] || fail "no free ports for slurmctld and slurmd"
for _ in $(seq 300); do
  [[ $(sinfo -h -o %T 2>/dev/null) == idle ]] && break
  sleep 0.1
done
[[ $(sinfo -h -o %T) == idle ]] || { sinfo; cat log/slurmctld.log log/slurmd.log; fail "the node is not idle"; }

# ---- The book, the settings and the README's script, in a shared folder ----------
prefix=$work/prefix
install_into "$prefix"
mkdir shared && cd shared || fail "no shared folder"
/usr/bin/python3 "$here/make_scans.py" scans 50 >../scans.txt || fail "making the scans"
echo '{"format": "morvask55-settings", "version": 1, "level1": "150", "per_mille": "300", "object_colour": 255}' >page1.json
# The README's indented block that starts "#!/bin/sh" and submits an array.
awk '/^    #!\/bin\/sh$/ { inside = 1 } inside && !/^    / { exit } inside { print substr($0, 5) }' \
  "$source_dir/README.md" >book.sh
grep -q '^#SBATCH --array=1-' book.sh || { cat book.sh; fail "no sbatch array script in the README"; }
tasks=$(sed -n 's/^#SBATCH --array=1-\([0-9]*\)$/\1/p' book.sh)
grep -qF -- "--shard \"\$SLURM_ARRAY_TASK_ID/$tasks\"" book.sh || { cat book.sh; fail "the script's --shard is not K/$tasks"; }
# The README's commands that submit it, as written.
submit=$(grep -xE '    sbatch book\.sh' "$source_dir/README.md" | sed 's/^    //')
resubmit=$(grep -xE '    sbatch --array=[0-9]+ book\.sh' "$source_dir/README.md" | sed 's/^    //')
again=${resubmit#sbatch --array=}
again=${again%% *}
[[ -n $submit && -n $again ]] || fail "the README shows no sbatch book.sh, or no resubmission of one task"

# The jobs see this PATH, as sbatch passes the environment on.
export PATH=$prefix/bin:$PATH
# Runs a README command that submits, and waits until its job has left the queue.
run_job() {  # command
  local job
  job=$(bash -c "$1" 2>sbatch.log | sed -n 's/^Submitted batch job \([0-9]*\)$/\1/p')
  [[ -n $job ]] || { cat sbatch.log; fail "$1: no job"; }
  jobs+=("$job")
  # Gone from the queue when squeue, answering, lists none of its tasks.
  local queued
  for _ in $(seq 1200); do
    queued=$(squeue -h -j "$job" -o %i 2>/dev/null) && [[ -z $queued ]] && return 0
    sleep 0.1
  done
  squeue
  fail "$1: job $job still queued after 120 s"
}

# ---- What each task must do ------------------------------------------------------
# The inputs the tasks list, sorted by their bytes; task K's are every N-th
# from the K-th; each gives NAME.tif of as many pages as it has.
LC_ALL=C sort -t$'\t' -k1,1 ../scans.txt | awk -F'\t' '{ print "scans/" $1 "\t" $2 }' >inputs.txt
share() {  # task -> "RESULT<TAB>PAGES" lines
  awk -F'\t' -v k="$1" -v n="$tasks" '(NR - k) % n == 0 { name = $1; sub(/^scans\//, "", name); sub(/\.[^.]*$/, ".tif", name); print name "\t" $2 }' inputs.txt
}
summary_of() {  # task written-pages written-files skipped
  local pages=$2 files=$3
  echo "written $pages page$([[ $pages -eq 1 ]] || echo s) from $files file$([[ $files -eq 1 ]] || echo s), failed 0, skipped $4 in"
}
check_task() {  # task: its log's last line is its summary of its share, nothing skipped
  local pages files line
  pages=$(share "$1" | awk -F'\t' '{ n += $2 } END { print n + 0 }')
  files=$(share "$1" | wc -l)
  line=$(tail -n 1 "book-$1.log")
  [[ $line == "$(summary_of "$1" "$pages" "$files" 0) "*" s" ]] || { cat "book-$1.log"; fail "task $1's summary: [$line]"; }
  [[ $(wc -l <"book-$1.log") -eq 1 ]] || { cat "book-$1.log"; fail "task $1 says more than its summary"; }
}

started_at=$(date +%s)
run_job "$submit"
for k in $(seq "$tasks"); do check_task "$k"; done
# Every page once: the results are the book's, one for each input, each task's
# share, and no task skipped any (a second writer would have).
for k in $(seq "$tasks"); do share "$k"; done | cut -f1 | LC_ALL=C sort >expected.txt
(cd done && ls -A) | LC_ALL=C sort >found.txt
diff expected.txt found.txt >&2 || fail "not the book's results (< expected, > found)"
[[ $(wc -l <expected.txt) -eq $(wc -l <inputs.txt) ]] || fail "shares that overlap"
/usr/bin/python3 "$here/ink_share.py" done/* >shares.txt || fail "results that are not black and white"
[[ $(wc -l <shares.txt) -eq $(awk -F'\t' '{ n += $2 } END { print n }' inputs.txt) ]] || fail "not a page for every page"
# The tasks' report parts, written at once into one folder: the page written
# last shows them all, a card a page.
grep -qF -- '--report report/' book.sh || { cat book.sh; fail "the script writes no report/"; }
grep -qF "Parts present: $(seq -s ', ' "$tasks") of $tasks; none missing." report/index.html \
  || fail "report/index.html does not show every task's part"
[[ $(grep -c '<article class="card' report/index.html) -eq $(wc -l <shares.txt) ]] \
  || fail "report/index.html: not a card a page"
echo "slurm: report/index.html shows the $tasks tasks' parts, a card for each of the $(wc -l <shares.txt) pages"

# One task's results lost: its resubmission does them again, and nothing else.
share "$again" | cut -f1 >lost.txt
[[ -s lost.txt ]] || fail "task $again has no share"
sha256sum done/* | LC_ALL=C sort >before.txt
while IFS= read -r name; do rm "done/$name" || fail "rm done/$name"; done <lost.txt
touch -d '2000-01-01' done/*
rm "book-$again.log"
run_job "$resubmit"
check_task "$again"
ls book-*.log | LC_ALL=C sort | paste -sd ' ' >logs.txt
sha256sum done/* | LC_ALL=C sort >after.txt
diff before.txt after.txt >&2 || fail "the resubmitted task's results differ from the first ones"
changed=$(find done -newermt '2000-01-02' -type f | sed 's|^done/||' | LC_ALL=C sort)
[[ $changed == "$(LC_ALL=C sort lost.txt)" ]] || fail "the resubmitted task wrote [$changed], not its own [$(cat lost.txt)]"
echo "slurm: $tasks tasks did the book's $(wc -l <inputs.txt) files once each; task $again resubmitted did its share again" \
  "($(($(date +%s) - started_at)) s for both jobs)"
