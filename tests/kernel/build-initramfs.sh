#!/bin/sh
# Builds the guest's initramfs: busybox, the modules that reach the host's
# root (virtio PCI and 9p, in load order) and guest-init as /init.
#   build-initramfs.sh KERNEL_DIR OUT
# KERNEL_DIR is what prepare-kernel.sh left.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
kernel=$(cd "$1" && pwd)
out=$2
version=$(cat "$kernel/version")
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/bin" "$stage/proc" "$stage/sys" "$stage/dev" "$stage/modules"
cp /bin/busybox "$stage/bin/busybox"
cp "$here/guest-init" "$stage/init"
chmod +x "$stage/init"
: > "$stage/modules.list"
for module in virtio_pci 9pnet_virtio 9p; do
  modprobe -d "$kernel/root" -S "$version" --show-depends "$module" | while read -r verb path rest; do
    [ "$verb" = insmod ] || continue
    name=$(basename "$path")
    grep -qx "$name" "$stage/modules.list" && continue
    cp "$path" "$stage/modules/$name"
    echo "$name" >> "$stage/modules.list"
  done
done
(cd "$stage" && find . | busybox cpio -o -H newc 2>/dev/null) > "$out.part"
mv "$out.part" "$out"
