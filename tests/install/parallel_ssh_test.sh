#!/usr/bin/env bash
# The README's GNU parallel recipes, as written there, against a real SSH
# server: Debian's OpenSSH server on 127.0.0.1 at a free port, run as the
# current user with a configuration, host key and user key of its own in a
# temporary folder. The names scanner1 and scanner2 both reach it; each acts
# as a machine of its own, with its own home folder in the temporary folder
# and a PATH that reaches an install of this build. Both recipes, taken from
# the README's text, must give in every --format the files one local batch
# run gives (names with spaces and letters beyond ASCII, a TIFF of two pages
# among them), and parallel's exit status must count the broken picture.
# Skipped (status 77) where sshd cannot be started.
# Usage: parallel_ssh_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/install_helpers.sh"

for tool in parallel rsync ssh ssh-keygen perl /usr/bin/python3; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
sshd=/usr/sbin/sshd  # sshd needs its absolute path
[[ -x $sshd ]] || skip "no $sshd (Debian's openssh-server)"

sshd_pid=""
stop_sshd() {
  [[ -n $sshd_pid ]] || return 0
  stop_pid "$sshd_pid"
  wait "$sshd_pid" 2>/dev/null
  sshd_pid=""
}
on_exit() { stop_sshd; }
user=$(id -un)

# ---- The program, installed where the machines' PATH reaches ---------------
prefix=$work/prefix
install_into "$prefix"

# ---- The server -------------------------------------------------------------
# Run as root, sshd needs its privilege separation folder, which the package
# has at boot; a container may lack it.
if [[ $(id -u) -eq 0 && ! -d /run/sshd ]]; then
  mkdir -m 0755 /run/sshd 2>/dev/null || skip "cannot make /run/sshd, which sshd needs when run as root"
fi
ssh-keygen -q -t ed25519 -N '' -C test-host -f host_key && ssh-keygen -q -t ed25519 -N '' -C test-user -f user_key \
  || fail "ssh-keygen"
cp user_key.pub authorized_keys
mkdir -p machines/scanner1 machines/scanner2 local-home

# Each session starts in its machine's home, with a PATH that reaches the
# install (and the sanitizers' settings of this test run).
cat >login.sh <<LOGIN
#!/bin/sh
case \$MACHINE in scanner1|scanner2) ;; *) echo "unknown machine '\$MACHINE'" >&2; exit 1 ;; esac
HOME='$work/machines/'\$MACHINE
PATH='$prefix/bin:/usr/bin:/bin'
ASAN_OPTIONS='${ASAN_OPTIONS-}' UBSAN_OPTIONS='${UBSAN_OPTIONS-}' LSAN_OPTIONS='${LSAN_OPTIONS-}'
export HOME PATH ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS
cd "\$HOME" || exit 1
exec "\${SHELL:-/bin/sh}" -c "\$SSH_ORIGINAL_COMMAND"
LOGIN
chmod +x login.sh

start_sshd() {  # port; 0 listening, 1 port taken, 2 other failure
  cat >sshd_config <<CONFIG
ListenAddress 127.0.0.1:$1
HostKey $work/host_key
PidFile none
AuthorizedKeysFile $work/authorized_keys
StrictModes no
UsePAM no
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
AllowUsers $user
AcceptEnv MACHINE
ForceCommand $work/login.sh
MaxStartups 200
MaxSessions 50
PrintMotd no
X11Forwarding no
AllowTcpForwarding no
LogLevel VERBOSE
CONFIG
  # A configuration or key that sshd refuses is this test's own fault.
  "$sshd" -t -f "$work/sshd_config" 2>sshd.log || { cat sshd.log; fail "sshd refuses the test's configuration"; }
  "$sshd" -D -e -f "$work/sshd_config" 2>sshd.log &
  sshd_pid=$!
  for _ in $(seq 200); do
    grep -q "Server listening on 127.0.0.1 port $1" sshd.log && return 0
    if ! kill -0 "$sshd_pid" 2>/dev/null; then
      wait "$sshd_pid" 2>/dev/null
      sshd_pid=""
      grep -q 'Address already in use' sshd.log && return 1
      return 2
    fi
    sleep 0.1
  done
  return 2
}
port=""
for _ in $(seq 10); do
  candidate=$((20000 + RANDOM % 40000))
  port_in_use "$candidate" && continue
  start_sshd "$candidate"
  case $? in
    0) port=$candidate; break ;;
    1) continue ;;
    *) cat sshd.log; stop_sshd; skip "sshd did not start" ;;
  esac
done
[[ -n $port ]] || skip "no free port for sshd"

echo "[127.0.0.1]:$port $(cut -d' ' -f1,2 host_key.pub)" >known_hosts
: >ssh_config
for machine in scanner1 scanner2; do
  cat >>ssh_config <<CLIENT
Host $machine
  HostName 127.0.0.1
  Port $port
  User $user
  SetEnv MACHINE=$machine
  IdentityFile $work/user_key
  IdentitiesOnly yes
  UserKnownHostsFile $work/known_hosts
  GlobalKnownHostsFile /dev/null
  StrictHostKeyChecking yes
  BatchMode yes
  ConnectTimeout 20
  ServerAliveInterval 10
  ServerAliveCountMax 6
CLIENT
done
for machine in scanner1 scanner2; do
  ssh -F ssh_config "$machine" true 2>ssh.log || { cat ssh.log sshd.log; fail "no SSH session on $machine"; }
done

# ---- The scans, the settings and one local run in each format ---------------
mkdir shared && cd shared || fail "no shared folder"
/usr/bin/python3 "$here/make_scans.py" scans 50 >../scans.txt || fail "making the scans"
inputs=$(($(wc -l <../scans.txt) + 1))
head -c 20 "$source_dir/fuzz/corpus/fuzz_bmp/rgb24.bmp" >scans/broken.bmp
echo '{"format": "morvask55-settings", "version": 1, "level1": "150", "per_mille": "300", "object_colour": 255}' >page1.json
formats=(tiff png bmp)
for format in "${formats[@]}"; do
  PATH=$prefix/bin:$PATH morvask55-batch --settings page1.json --format "$format" --out "../local-$format/" scans/* 2>../local.log
  [[ $? -eq 1 ]] || { cat ../local.log; fail "the local $format run did not fail on the broken picture alone"; }
  # The TIFF of two pages gives two results but in tiff.
  expected=$((inputs - 1))
  [[ $format == tiff ]] || expected=$inputs
  [[ $(ls "../local-$format" | wc -l) -eq $expected ]] || { ls "../local-$format"; fail "the local $format run did not convert every good picture"; }
done

# ---- The recipes ----------------------------------------------------------------
# The README's indented lines that start "parallel", with their continuations.
mapfile -t recipes < <(awk '
  /^    parallel / { recipe = ""; collecting = 1 }
  collecting { line = substr($0, 5); if (sub(/\\$/, "", line)) { recipe = recipe line; next }
               print recipe line; collecting = 0 }' "$source_dir/README.md")
[[ ${#recipes[@]} -eq 2 ]] || fail "expected the README's two parallel recipes, found ${#recipes[@]}"

# The server's names reach it through the test's own client configuration;
# the job log (options in $PARALLEL come before the command line's) says
# where each picture went.
export PARALLEL_SSH="ssh -F $work/ssh_config" PARALLEL="--joblog $work/jobs.log"
for each in "${recipes[@]}"; do
  for format in "${formats[@]}"; do
    recipe=${each/morvask55-batch /morvask55-batch --format $format }
    echo "recipe: $recipe"
    rm -rf done ../jobs.log
    HOME=$work/local-home PATH=$prefix/bin:$PATH timeout 240 bash -c "$recipe" </dev/null >../recipe.log 2>&1
    status=$?
    [[ $status -eq 1 ]] || { cat ../recipe.log; tail -n 40 ../sshd.log; fail "parallel's status $status, not 1 failed invocation"; }
    diff -r "../local-$format" done || { cat ../recipe.log; fail "the recipe's results differ from the local run's"; }
    # One job a picture, each on the machines the recipe names (parallel hands
    # the first jobs out in turn, so every machine gets some), and only the
    # broken picture's failed.
    [[ $recipe == *"--transferfile"* ]] && expected_hosts="scanner1 scanner2" || expected_hosts=": scanner1 scanner2"
    hosts=$(awk -F'\t' 'NR > 1 { print $2 }' ../jobs.log | LC_ALL=C sort -u | paste -sd ' ')
    [[ $hosts == "$expected_hosts" ]] || { cat ../jobs.log; fail "jobs ran on [$hosts], not on [$expected_hosts]"; }
    failed=$(awk -F'\t' 'NR > 1 && $7 != 0 { print $9 }' ../jobs.log)
    jobs=$(($(wc -l <../jobs.log) - 1))
    [[ $failed == *"scans/broken.bmp" && $jobs -eq $inputs ]] || { cat ../jobs.log; fail "not one job a picture, or not the broken one failed"; }
    left=$(find ../machines -type f)
    [[ -z $left ]] || fail "files left on the machines: $left"
  done
done
echo "parallel over SSH: both recipes give the local run's results in every format and count the broken picture"
