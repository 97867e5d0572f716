#!/usr/bin/env bash
# Installs what building and testing Velquorn needs on Debian 12, and nothing that is already
# there. Safe to run again and again: `make run` and `make test` both start with it.
#
#   scripts/install-deps.sh            # the Debian packages, then the page's packages (ui/)
#   scripts/install-deps.sh --system   # the Debian packages only
#   scripts/install-deps.sh --page     # the page's packages only (the C++ build runs this)
#   scripts/install-deps.sh --page-installed   # installs nothing; succeeds when they match the lock
#   scripts/install-deps.sh --node     # only the Node.js the page's tools need, when the system's is older
#   scripts/install-deps.sh --fuzz     # clang with libFuzzer, for `make fuzz` only
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
# Sourced (the tests of its version ranges), it only defines its functions.
sourced=""
[ "${BASH_SOURCE[0]}" = "$0" ] || sourced=1
what="${1:-}"
[ -n "$sourced" ] && what=--sourced
case "$what" in
  --sourced) ;;
  "" | --system | --page | --page-installed | --node | --fuzz) ;;
  *) echo "usage: scripts/install-deps.sh [--system | --page | --page-installed | --node | --fuzz]" >&2; exit 2 ;;
esac

# Debian packages the build, the tests and the page's browser tests use.
packages=(
  build-essential cmake ninja-build pkg-config ccache mold git
  libsqlite3-dev nlohmann-json3-dev libfmt-dev libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcpp-httplib-dev libbrotli-dev libasio-dev uuid-dev libargon2-dev
  libcurl4-openssl-dev libicu-dev
  libhpdf-dev libstb-dev libtiff-dev poppler-utils qpdf python3-aiosmtpd
  # RE2: the date patterns of imported statement files, matched in linear time.
  libre2-dev
  # Outside tax-table files: XLSX/ODS (libzip, pugixml), XLS (FreeXL) and PDF text (poppler-cpp);
  # the Python modules make the committed test workbooks and read back flattened PDFs.
  libzip-dev libpugixml-dev libfreexl-dev libpoppler-cpp-dev
  python3-openpyxl python3-odf python3-xlwt python3-pypdf
  # The independent reference of the accountant's sealed files (Argon2id and AES-256-GCM).
  python3-argon2 python3-cryptography
  # Text recognition of receipt images, and what the tests draw a receipt image with.
  tesseract-ocr tesseract-ocr-eng python3-pil fonts-dejavu-core
  # An independent reader of the ZIP archives the program writes (the tests' check).
  unzip
  zlib1g-dev
  libgtk-3-dev libwebkit2gtk-4.1-dev xvfb xauth
  # The browser tests drive the headless shell; the full browser runs them too (CHROMIUM=...).
  nodejs npm chromium chromium-headless-shell
  sqlite3 openssl
)

# `make fuzz` alone builds with clang (libFuzzer and its sanitizers); nothing else needs it.
fuzz_packages=(clang-16 libclang-rt-16-dev)

install_system_packages() {
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1; then
      sudo_cmd=(sudo)
    else
      echo "install-deps: not root and no sudo; install these by hand: ${packages[*]}" >&2
    fi
  fi

  # One question to dpkg for every package (it names those it knows, and fails for the others).
  declare -A status_of=()
  while IFS=$'\t' read -r name status; do
    status_of["$name"]="$status"
  done < <(dpkg-query -W -f='${Package}\t${Status}\n' "${packages[@]}" 2>/dev/null || true)
  missing=()
  for p in "${packages[@]}"; do
    # Only a package dpkg reports as fully installed counts; node and npm may come from elsewhere.
    case "$p" in
      nodejs) command -v node >/dev/null 2>&1 && continue ;;
      npm) command -v npm >/dev/null 2>&1 && continue ;;
    esac
    [ "${status_of[$p]:-}" = "install ok installed" ] || missing+=("$p")
  done

  if [ "${#missing[@]}" -gt 0 ]; then
    echo "install-deps: installing ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -q
    "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

# The page's tools need the Node.js that ui/package.json's `engines` field names. When the system's
# node is missing or older, the Node.js and npm pinned in scripts/node/package-lock.json go into
# .node/ of the checkout (npm checks each against the lock's checksum), and every page step puts
# .node/node_modules/.bin first on PATH (the Makefile, the C++ build's page steps, this script).
# The system's own node is left as it is. Any npm fetches them: Debian 12's npm on its Node 18 too.
node_dir="$here/.node"
node_bin="$node_dir/node_modules/.bin"
node_lock="$here/scripts/node/package-lock.json"
node_stamp="$node_dir/.velquorn-lock-stamp"

# The version ranges of the `engines` field in the forms the page's tools use: alternatives
# joined by "||", each ">=X.Y.Z" or "^X.Y.Z" (same major, at least X.Y.Z).
version_number() {
  local major minor patch
  IFS=. read -r major minor patch <<< "${1#v}"
  patch="${patch%%[^0-9]*}"
  echo $(( ${major:-0} * 1000000 + ${minor:-0} * 1000 + ${patch:-0} ))
}
node_satisfies() {
  local version="$1" range="$2" have alt want
  have="$(version_number "$version")"
  range="${range// /}"
  while [ -n "$range" ]; do
    alt="${range%%||*}"
    if [ "$alt" = "$range" ]; then range=""; else range="${range#*||}"; fi
    case "$alt" in
      ">="*) want="$(version_number "${alt#>=}")"; [ "$have" -ge "$want" ] && return 0 ;;
      "^"*) want="$(version_number "${alt#^}")"
            [ "$have" -ge "$want" ] && [ $(( have / 1000000 )) -eq $(( want / 1000000 )) ] && return 0 ;;
      *) echo "install-deps: cannot read the node range \"$alt\" of ui/package.json" >&2; exit 1 ;;
    esac
  done
  return 1
}
page_node_range() {
  sed -n '/"engines"/,/}/s/.*"node": *"\([^"]*\)".*/\1/p' "$here/ui/package.json"
}
pinned_node_installed() {
  [ -x "$node_bin/node" ] && [ -f "$node_stamp" ] &&
    [ "$(cat "$node_stamp")" = "$(sha256sum "$node_lock" | cut -d' ' -f1)" ]
}
ensure_node() {
  local range version
  range="$(page_node_range)"
  [ -n "$range" ] || { echo "install-deps: ui/package.json names no node version (engines)" >&2; exit 1; }
  if pinned_node_installed; then export PATH="$node_bin:$PATH"; return 0; fi
  version="$(PATH="${PATH//$node_bin:/}" node --version 2>/dev/null || true)"
  if [ -n "$version" ] && node_satisfies "$version" "$range" && command -v npm >/dev/null 2>&1; then
    return 0
  fi
  command -v npm >/dev/null 2>&1 ||
    { echo "install-deps: no npm to fetch Node.js with; run scripts/install-deps.sh --system first" >&2; exit 1; }
  echo "install-deps: the page needs node $range; the system has ${version:-none}: installing the pinned one into .node/"
  rm -rf "$node_dir"
  mkdir -p "$node_dir"
  cp "$here/scripts/node/package.json" "$node_lock" "$node_dir/"
  (cd "$node_dir" && npm ci --no-audit --no-fund --ignore-scripts --loglevel=error)
  "$node_bin/node" --version >/dev/null
  sha256sum "$node_lock" | cut -d' ' -f1 > "$node_stamp"
  export PATH="$node_bin:$PATH"
}

# The page's own packages, exactly as locked. Skipped when node_modules already matches the lock,
# whose digest the stamp holds (the stamp is left alone then: the build would take a newer stamp
# for new packages and bundle the page again). A package already in npm's cache is taken from it
# without asking the registry again: the lock names each version and its checksum, so the answer
# could not change it (a fresh clone installs in 7 s instead of 11).
stamp="$here/ui/node_modules/.velquorn-lock-stamp"
lock_digest() { sha256sum "$here/ui/package-lock.json" | cut -d' ' -f1; }
page_packages_installed() { [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$(lock_digest)" ]; }
# One install at a time: `make test` installs them beside the C++ build, which has a step that
# installs them too; the second to come waits for the first and then finds them installed. The
# lock is held on the lock file of the packages, which `npm ci` reads and never replaces (it
# replaces node_modules whole).
install_page_packages() {
  [ -f "$here/ui/package-lock.json" ] || return 0
  exec {lock}< "$here/ui/package-lock.json"
  flock "$lock"
  ensure_node
  page_packages_installed && return 0
  (cd "$here/ui" && npm ci --no-audit --no-fund --prefer-offline --loglevel=error)
  lock_digest > "$stamp"
}

case "$what" in
  --sourced) ;;
  --system) install_system_packages ;;
  --page) install_page_packages ;;
  --page-installed) page_packages_installed ;;
  --node) ensure_node ;;
  --fuzz) packages=("${fuzz_packages[@]}"); install_system_packages ;;
  *) install_system_packages; install_page_packages ;;
esac
