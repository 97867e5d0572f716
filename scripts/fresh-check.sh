#!/usr/bin/env bash
# `make fresh-check`: the README's two commands on a fresh Debian 12 machine. Builds a minimal
# Debian 12 root with debootstrap from this machine's Debian mirror (adding only git, make,
# ca-certificates and sudo), copies in this machine's resolver and certificate authorities (the
# package registries are reached through its own set-up), clones the checkout's HEAD into it for a
# user with sudo, and there runs `make run ARGS="--serve --port 0"` up to its start line (then asks
# it for the page and stops it by its pid) and `make test`, printing each phase's time.
#
# Needs root (debootstrap, chroot, mounts). Not part of `make test`: it installs every package from
# nothing and builds twice cold.
#   FRESH_PARENT=/some/folder   where the root's folder is made (default: beside the checkout)
#   FRESH_KEEP=1                keep the root afterwards (default: removed)
#   FRESH_ROOT=/kept/root       run the two commands again in a kept root (no new root, no clone)
#   FRESH_USER=root             run the commands as root instead of a user with sudo
#   FRESH_CCACHE=~/.cache/ccache  compile through this ccache, read only (default: none, all cold)
#   JOBS=4                      build jobs inside the root (make test runs at nice 10)
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${JOBS:-4}"
user="${FRESH_USER:-dev}"
[ "$(id -u)" -eq 0 ] || { echo "fresh-check: needs root (debootstrap, chroot and mounts)" >&2; exit 2; }

if ! command -v debootstrap >/dev/null 2>&1; then
  echo "fresh-check: installing debootstrap"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends debootstrap
fi

# The machine's own Debian mirror: the first URI of a bookworm suite in its apt sources.
mirror="$( { cat /etc/apt/sources.list /etc/apt/sources.list.d/*.sources 2>/dev/null || true; } |
  awk '/^URIs:/ { uri = $2 } /^Suites:.*bookworm( |$)/ && uri != "" { print uri; exit }
       /^deb .* bookworm( |$)/ { print $2; exit }')"
[ -n "$mirror" ] || { echo "fresh-check: no Debian 12 mirror in /etc/apt/sources.list*" >&2; exit 2; }

parent="${FRESH_PARENT:-$(dirname "$here")}"
if [ -n "${FRESH_ROOT:-}" ]; then
  # A root a kept run left (FRESH_KEEP=1): its packages and build are taken as they are, and it
  # is kept again.
  root="$(cd "$FRESH_ROOT" && pwd)"
  FRESH_KEEP=1
  [ -d "$root/home" ] || { echo "fresh-check: $root is not a root this check made" >&2; exit 2; }
else
  mkdir -p "$parent"
  root="$(mktemp -d "$parent/velquorn-fresh.XXXXXX")"
  chmod 0755 "$root"
fi
mounted=()

# What is mounted inside the root, innermost last; each is unmounted on any exit.
unmount_all() {
  local i
  for (( i = ${#mounted[@]} - 1; i >= 0; i-- )); do
    umount "${mounted[$i]}" 2>/dev/null || umount -l "${mounted[$i]}" 2>/dev/null || true
  done
  mounted=()
}
still_mounted() { awk -v r="$root/" 'index($5 "/", r) == 1 { found = 1 } END { exit !found }' /proc/self/mountinfo; }
finish() {
  local code=$?
  unmount_all
  if [ -n "${FRESH_KEEP:-}" ]; then
    echo "fresh-check: the root is kept in $root"
  elif still_mounted; then
    echo "fresh-check: something is still mounted under $root; it is left in place" >&2
  else
    rm -rf --one-file-system "$root"
  fi
  exit "$code"
}
trap finish EXIT
trap 'exit 130' INT TERM

report=""
phase_start=0
begin() { echo "==> $1"; phase_start=$(date +%s); }
took() {
  local secs=$(( $(date +%s) - phase_start ))
  report+="$(printf '  %-34s %4d min %02d s  %s' "$1" $((secs / 60)) $((secs % 60)) "$2")"$'\n'
}
print_report() { echo; echo "fresh-check: phase times (wall clock)"; printf '%s' "$report"; }

home=/root
[ "$user" = root ] || home="/home/$user"
if [ -z "${FRESH_ROOT:-}" ]; then
  begin "Debian 12 root (debootstrap from $mirror)"
  debootstrap --variant=minbase --include=git,make,ca-certificates,sudo bookworm "$root" "$mirror" \
    > "$root.debootstrap.log" 2>&1 || { tail -n 30 "$root.debootstrap.log"; rm -f "$root.debootstrap.log"; exit 1; }
  rm -f "$root.debootstrap.log"
  # The machine's Debian sources (the release, its updates and security), its resolver and its
  # certificate authorities, and the certificate file its npm is told to trust, if any.
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    cp /etc/apt/sources.list.d/debian.sources "$root/etc/apt/sources.list.d/"
    : > "$root/etc/apt/sources.list"
  fi
  cp -L /etc/resolv.conf "$root/etc/resolv.conf"
  # debootstrap leaves no /etc/hosts, while every installed Debian machine names its loopback
  # there, so without one "localhost" does not resolve. Write the installer's own lines.
  if [ ! -s "$root/etc/hosts" ]; then
    printf '127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\n' > "$root/etc/hosts"
  fi
  cp -a /usr/local/share/ca-certificates/. "$root/usr/local/share/ca-certificates/" 2>/dev/null || true
  chroot "$root" update-ca-certificates > /dev/null
  npm_cafile="$(npm config get cafile 2>/dev/null || true)"
  if [ "$user" != root ]; then
    chroot "$root" useradd --create-home --shell /bin/bash "$user"
    echo "$user ALL=(ALL) NOPASSWD: ALL" > "$root/etc/sudoers.d/$user"
    chmod 0440 "$root/etc/sudoers.d/$user"
  fi
  case "$npm_cafile" in
    /etc/ssl/certs/*) echo "cafile=$npm_cafile" > "$root$home/.npmrc"; chroot "$root" chown "$user:" "$home/.npmrc" ;;
  esac
  took "Debian 12 root" "$(du -sh --one-file-system "$root" | cut -f1) in $root"

else
  report+="$(printf '  %-34s %s' "Debian 12 root" "taken as it was: $root")"$'\n'
fi

# A private /dev (the machine's own is never reachable from inside), /proc, /sys and /dev/pts.
mount -t proc proc "$root/proc"; mounted+=("$root/proc")
mount -t sysfs -o ro sysfs "$root/sys" 2>/dev/null || mount --bind -o ro /sys "$root/sys"; mounted+=("$root/sys")
mount -t tmpfs -o mode=0755,nosuid tmpfs "$root/dev"; mounted+=("$root/dev")
for node in "null c 1 3" "zero c 1 5" "full c 1 7" "random c 1 8" "urandom c 1 9" "tty c 5 0"; do
  set -- $node
  mknod -m 0666 "$root/dev/$1" "$2" "$3" "$4"
done
ln -s /proc/self/fd "$root/dev/fd"
ln -s /proc/self/fd/0 "$root/dev/stdin"; ln -s /proc/self/fd/1 "$root/dev/stdout"; ln -s /proc/self/fd/2 "$root/dev/stderr"
mkdir -p "$root/dev/pts" "$root/dev/shm"
mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$root/dev/pts"; mounted+=("$root/dev/pts")
ln -s pts/ptmx "$root/dev/ptmx"
mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/dev/shm"; mounted+=("$root/dev/shm")
# A warm compiler cache, read only, when asked for: it saves the two builds' compile time and hides
# nothing the check is for (a missing header still fails the compile, and every link is made anew).
if [ -n "${FRESH_CCACHE:-}" ]; then
  mkdir -p "$root/var/cache/velquorn-host-ccache"
  mount --bind "$FRESH_CCACHE" "$root/var/cache/velquorn-host-ccache"; mounted+=("$root/var/cache/velquorn-host-ccache")
  mount -o remount,bind,ro "$root/var/cache/velquorn-host-ccache"
  # ccache writes its temporary files beside the cache unless told otherwise; read only, that fails.
  printf 'cache_dir = /var/cache/velquorn-host-ccache\nread_only = true\ntemporary_dir = /tmp/ccache-tmp\n' > "$root/etc/ccache.conf"
fi

inside() {
  chroot "$root" /usr/bin/env -i HOME="$home" USER="$user" LOGNAME="$user" SHELL=/bin/bash TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    /usr/sbin/runuser -u "$user" -- /bin/bash -c "$1"
}

if [ -z "${FRESH_ROOT:-}" ]; then
  begin "clone of $(git -C "$here" rev-parse --short HEAD)"
  git clone -q --no-local "$here" "$root$home/velquorn"
  chroot "$root" chown -R "$user:" "$home/velquorn"
  took "clone" "$(git -C "$here" log -1 --format='%h %s' | cut -c1-60)"
fi

# `make run` in the background, its output watched for the start line; the page is asked for at
# the printed address, then the program (a child of make) is stopped by its pid.
cat > "$root$home/fresh-run.sh" <<'RUN'
set -u
cd ~/velquorn
make run JOBS="$1" ARGS="--serve --port 0" > ~/make-run.log 2>&1 &
make_pid=$!
program_pid() {
  local stat pid ppid rest
  for stat in /proc/[0-9]*/stat; do
    read -r pid rest < "$stat" 2>/dev/null || continue
    rest="${rest##*) }"; read -r _ ppid _ <<< "$rest"
    if [ "$ppid" = "$2" ]; then
      if [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$1" ]; then echo "$pid"; return 0; fi
      program_pid "$1" "$pid" && return 0
    fi
  done
  return 1
}
address=""
while kill -0 "$make_pid" 2>/dev/null; do
  address="$(grep -o -m1 'Velquorn is serving at http://127\.0\.0\.1:[0-9]*/[^ ]*' ~/make-run.log | sed 's/.* at //')"
  [ -n "$address" ] && break
  sleep 1
done
if [ -z "$address" ]; then
  tail -n 60 ~/make-run.log; wait "$make_pid"; echo "make run ended without its start line (exit $?)"; exit 1
fi
grep -m1 'Velquorn is serving at' ~/make-run.log
rest="${address#http://127.0.0.1:}"
port="${rest%%/*}"
target="/${rest#*/}"
# The printed address turns its token into a cookie and sends the browser on to the page: the
# first answer is that redirect, the second (with the cookie) the page itself.
headers=""
fetch() {
  headers=""
  exec 3<> "/dev/tcp/127.0.0.1/$port" || return 1
  printf 'GET %s HTTP/1.0\r\nHost: 127.0.0.1:%s\r\n%s\r\n' "$1" "$port" "$2" >&3
  headers="$(tr -d '\r' <&3 | sed '/^$/q')"
  exec 3<&-
}
fetch "$target" "" || true
echo "GET ${target%%\?*}?token=… answered: $(head -n 1 <<< "$headers")"
cookie="$(grep -i -m1 '^set-cookie:' <<< "$headers" | sed 's/^[^:]*: *//; s/;.*//')"
status="none"
if [ -n "$cookie" ] && fetch "/" "Cookie: $cookie"$'\r\n'; then status="$(head -n 1 <<< "$headers")"; fi
echo "GET / with its cookie answered: $status"
pid="$(program_pid "$HOME/velquorn/build/velquorn" "$make_pid")" || { echo "no program pid under make"; exit 1; }
kill "$pid"
wait "$make_pid" 2>/dev/null
case "$status" in "HTTP/1."?" 200"*) exit 0 ;; *) exit 1 ;; esac
RUN

rc=0
begin "make run (build, first start line)"
if inside "bash ~/fresh-run.sh $jobs"; then took "make run up to its start line" "passed"
else rc=1; took "make run up to its start line" "FAILED (log: $home/make-run.log)"; fi

if [ $rc -eq 0 ]; then
  begin "make test"
  if inside "cd ~/velquorn && nice -n 10 make test JOBS=$jobs > ~/make-test.log 2>&1"; then
    took "make test" "passed"
  else
    rc=1; took "make test" "FAILED"
  fi
  # make test's own summary of its phases.
  sed -n '/^make test: phase times/,$p' "$root$home/make-test.log"
else
  report+="  make test                          skipped: make run did not pass"$'\n'
fi
# The logs outlive the root: build-fresh/ of the checkout.
mkdir -p "$here/build-fresh"
cp "$root$home"/make-*.log "$here/build-fresh/" 2>/dev/null || true
echo "fresh-check: the logs are in $here/build-fresh/"
print_report
[ $rc -eq 0 ] && echo "fresh-check: passed" || echo "fresh-check: FAILED"
exit $rc
