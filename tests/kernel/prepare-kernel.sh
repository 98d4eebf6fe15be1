#!/bin/sh
# Unpacks Debian's kernel for the guest into DIR (kept there as a cache):
#   prepare-kernel.sh DIR
# Leaves DIR/vmlinuz, DIR/version and DIR/root: the modules the guest needs
# (virtio PCI, 9p, hid, uhid, hid-generic and what they depend on) with their
# index, for modprobe -d DIR/root.
set -eu
dir=$1
mkdir -p "$dir"
cd "$dir"
# The kernel the distribution's default package names now.
kernel_package() {
  apt-cache depends linux-image-amd64 2>/dev/null |
    sed -n 's/^ *Depends: \(linux-image-6\.1\.0-[0-9]*-amd64\)$/\1/p' | head -n 1
}
package=$(kernel_package)
if [ -z "$package" ]; then
  # No package lists yet (a machine that never ran apt-get update).
  apt-get update -qq
  package=$(kernel_package)
fi
[ -n "$package" ] || { echo "prepare-kernel: no linux-image-6.1.0-*-amd64 package known to apt" >&2; exit 1; }
version=${package#linux-image-}
if [ -f version ] && [ "$(cat version)" = "$version" ] && [ -f vmlinuz ]; then exit 0; fi
rm -rf root ./*.deb vmlinuz version
apt-get download -qq "$package" 2>&1 | grep -v '^W: Download is performed unsandboxed' >&2 || true
deb=$(ls ./"$package"_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { echo "prepare-kernel: apt-get download $package failed" >&2; exit 1; }
mkdir root
modules=./lib/modules/$version
dpkg-deb --fsys-tarfile "$deb" | tar -x -C root --wildcards \
  "./boot/vmlinuz-$version" "$modules/modules.order" "$modules/modules.builtin*" \
  "$modules/kernel/drivers/virtio/*" "$modules/kernel/net/9p/*" "$modules/kernel/fs/9p/*" \
  "$modules/kernel/fs/netfs/*" "$modules/kernel/fs/fscache/*" "$modules/kernel/drivers/hid/hid.ko" \
  "$modules/kernel/drivers/hid/uhid.ko" "$modules/kernel/drivers/hid/hid-generic.ko"
rm -f "$deb"
depmod -b root "$version"
ln -s "root/boot/vmlinuz-$version" vmlinuz
echo "$version" > version
