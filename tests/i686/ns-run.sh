#!/bin/sh
# ns-run.sh COMMAND [ARG...]
#   Runs COMMAND in a private user and mount namespace whose own binfmt_misc
#   sends i386 ELF programs to a static qemu-i386 (Linux 6.7 or later). The
#   host's binfmt_misc is never touched: outside the namespace nothing changes.
# ns-run.sh --check
#   Checks that a 32-bit program (the 32-bit Wine loader) runs in it.
#
# QEMU_I386 names the emulator (default: qemu-i386 on PATH, /usr/bin/qemu-i386).
# Already inside such a namespace (i386 routing active), COMMAND runs as is.
set -eu

die() {
  echo "ns-run.sh: $*" >&2
  exit 125
}

# The i386 ELF magic and mask of qemu's binfmt configuration
# (scripts/qemu-binfmt-conf.sh, /usr/share/qemu/binfmt.d/qemu-i386.conf).
I386_MAGIC='\x7f\x45\x4c\x46\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
I386_MASK='\xff\xff\xff\xff\xff\xfe\xfe\xfc\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
ENTRY=ns-run-qemu-i386

routing_active() {
  # Any enabled handler for i386 ELF in this namespace's binfmt_misc.
  [ -r /proc/sys/fs/binfmt_misc/status ] || return 1
  grep -qx enabled /proc/sys/fs/binfmt_misc/status 2>/dev/null || return 1
  grep -lx 'magic 7f454c4601010100000000000000000002000300' \
    /proc/sys/fs/binfmt_misc/* 2>/dev/null | while read -r entry; do
    head -n1 "$entry" | grep -qx enabled && echo yes && break
  done | grep -q yes
}

self_check() {
  loader=/usr/lib/wine/wine
  [ -x "$loader" ] || die "no 32-bit test program: $loader is missing (wine32:i386 not installed)"
  out=$("$loader" --version 2>&1) || die "the 32-bit program $loader does not run here: $out"
  echo "ok: $loader --version -> $out"
}

if [ "${1:-}" = --inner ]; then
  # Inside the new namespace: a binfmt_misc of its own, one handler.
  shift
  mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc 2>/dev/null ||
    die "cannot mount a private binfmt_misc (needs Linux 6.7 or later and user namespaces)"
  printf ':%s:M::%s:%s:%s:FP\n' "$ENTRY" "$I386_MAGIC" "$I386_MASK" "$NS_RUN_QEMU" \
    >/proc/sys/fs/binfmt_misc/register 2>/dev/null ||
    die "cannot register $NS_RUN_QEMU in the private binfmt_misc"
  unset NS_RUN_QEMU
  if [ "${1:-}" = --check ]; then
    self_check
    exit 0
  fi
  exec "$@"
fi

[ $# -ge 1 ] || die "usage: ns-run.sh COMMAND [ARG...] | ns-run.sh --check"

if [ "$1" != --check ] && routing_active; then
  exec "$@"
fi

qemu=${QEMU_I386:-$(command -v qemu-i386 || echo /usr/bin/qemu-i386)}
[ -x "$qemu" ] || die "qemu-i386 not found (install qemu-user from bookworm-backports, or set QEMU_I386)"
qemu=$(readlink -f "$qemu")
# A dynamically linked emulator would itself need the loader of the
# namespace it runs in; only a static one is safe.
if command -v readelf >/dev/null 2>&1; then
  ! LC_ALL=C readelf -l "$qemu" 2>/dev/null | grep -q 'program interpreter' ||
    die "$qemu is not statically linked"
fi
grep -qw binfmt_misc /proc/filesystems || die "the kernel has no binfmt_misc"
command -v unshare >/dev/null 2>&1 || die "unshare (util-linux) is missing"

NS_RUN_QEMU=$qemu
export NS_RUN_QEMU
exec unshare --user --map-root-user --mount --propagation private --fork \
  /bin/sh "$(readlink -f "$0")" --inner "$@"
