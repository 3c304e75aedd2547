#!/usr/bin/env bash
# Makes what the test guest boots into BUILD/vm/: Debian's current kernel
# package (the image behind linux-image-amd64, resolved, downloaded and
# unpacked here, never installed), its module index, and an initramfs with
# a static PID 1 and the modules that mount the host's root over 9p and
# lay a writable overlay on its /tmp.
#
#   bash tests/vm/prepare.sh BUILD
#
# Prints the kernel version it prepared. Runs again only what is missing.
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:?usage: prepare.sh BUILD}" && pwd)
VM="$BUILD/vm"
mkdir -p "$VM"

# The versioned image package the meta-package points at today.
image_package() {
  apt-cache depends linux-image-amd64 2>/dev/null |
    awk '$1 == "Depends:" && $2 ~ /^linux-image-[0-9].*-amd64$/ { print $2; exit }'
}

PACKAGE=$(image_package)
if [ -z "$PACKAGE" ]; then
  apt-get update -q >/dev/null
  PACKAGE=$(image_package)
fi
[ -n "$PACKAGE" ] || { echo "prepare: apt-cache knows no linux-image-amd64" >&2; exit 1; }
KVER=${PACKAGE#linux-image-}
KDIR="$VM/kernel-$KVER"

if [ ! -f "$KDIR/lib/modules/$KVER/modules.dep" ]; then
  rm -rf "$KDIR" "$VM"/download && mkdir -p "$VM/download"
  # apt drops to its own user for downloads; that user may not write here.
  (cd "$VM/download" && apt-get download -q "$PACKAGE" 2>&1 | grep -v '^W: Download is performed unsandboxed' || true)
  deb=$(ls "$VM"/download/"$PACKAGE"_*.deb 2>/dev/null | head -1)
  [ -n "$deb" ] || { echo "prepare: could not download $PACKAGE" >&2; exit 1; }
  dpkg-deb -x "$deb" "$KDIR.partial"
  # The package ships no module index; modprobe in the guest needs one.
  depmod -b "$KDIR.partial" "$KVER"
  mv "$KDIR.partial" "$KDIR"
  rm -rf "$VM/download"
fi
ln -sfn "kernel-$KVER" "$VM/kernel"

INITRD="$VM/initramfs-$KVER.cpio.gz"
if [ ! -f "$INITRD" ] || [ "$HERE/init.c" -nt "$INITRD" ] || [ "$HERE/prepare.sh" -nt "$INITRD" ]; then
  STAGE="$VM/initramfs"
  rm -rf "$STAGE" && mkdir -p "$STAGE/modules"
  gcc -static -O2 -Wall -Wextra -o "$STAGE/init" "$HERE/init.c"
  : > "$STAGE/modules.order"
  for module in virtio_pci 9pnet_virtio 9p overlay; do
    modprobe -d "$KDIR" -S "$KVER" --show-depends "$module" | awk '$1 == "insmod" { print $2 }'
  done | awk '!seen[$0]++' | while read -r ko; do
    cp "$ko" "$STAGE/modules/"
    echo "/modules/$(basename "$ko")" >> "$STAGE/modules.order"
  done
  (cd "$STAGE" && find . | cpio -o -H newc --quiet | gzip -1) > "$INITRD.partial"
  mv "$INITRD.partial" "$INITRD"
fi
ln -sfn "initramfs-$KVER.cpio.gz" "$VM/initramfs.cpio.gz"
echo "$KVER"
