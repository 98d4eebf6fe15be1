#!/bin/sh
# Runs one scenario in a guest of its own and waits for it, at most
# SECONDS (the guest's watchdog powers it off a little before that).
#   run-guest.sh KERNEL_DIR INITRAMFS SCENARIO RESULTS_DIR SECONDS
# The guest runs under software emulation (TCG) always: a /dev/kvm that
# exists may still be useless (no vmx/svm), and then the guest hangs.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
project=$(cd "$here/../.." && pwd)
kernel=$1 initramfs=$2 scenario=$3 results=$4 seconds=$5
watchdog=$((seconds - 20))
started=$(date +%s)
rc=0
timeout --kill-after=10 "$seconds" qemu-system-x86_64 \
  -accel tcg -cpu max -machine pc -m 1024 -smp 1 \
  -nodefaults -nographic -no-reboot -serial "file:$results/console.log" -monitor none \
  -kernel "$kernel/vmlinuz" -initrd "$initramfs" \
  -append "console=ttyS0 quiet panic=-1 kt17.session=$scenario kt17.project=$project kt17.watchdog=$watchdog" \
  -virtfs local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap \
  -virtfs "local,path=$results,mount_tag=results,security_model=none" \
  > "$results/qemu.log" 2>&1 || rc=$?
echo "$(( $(date +%s) - started ))" > "$results/wall_s"
exit "$rc"
