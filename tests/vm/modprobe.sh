#!/bin/sh
# The guest kernel's module loader: guest.sh names this script in
# /proc/sys/kernel/modprobe, so that what the kernel loads on its own (the
# sequencer's "Midi Through" when a program first asks for client 14, a
# card's driver) comes from the unpacked package, as every module the
# suites load by name does. The host's /sbin/modprobe would look in the
# host's /lib/modules: the guest would then load them only on a host that
# happens to run this very kernel, and the suites would see another system
# on every other. The kernel runs this with an empty environment and its
# own arguments (-q -- NAME); the package's folder is on its command line.
# Every request and its outcome go to the output folder.
kdir=$(tr ' ' '\n' < /proc/cmdline | sed -n 's/^KDIR=//p')
/sbin/modprobe -d "$kdir" "$@"
status=$?
echo "modprobe $* -> $status" >> /run/out/autoload.log
exit "$status"
