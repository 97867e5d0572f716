#!/usr/bin/env bash
# Installs what building and testing Velquorn needs on Debian 12, and nothing that is already
# there. Safe to run again and again: `make run` and `make test` both start with it.
#
#   scripts/install-deps.sh            # the Debian packages, then the page's packages (ui/)
#   scripts/install-deps.sh --system   # the Debian packages only
#   scripts/install-deps.sh --page     # the page's packages only (the C++ build runs this)
#   scripts/install-deps.sh --page-installed   # installs nothing; succeeds when they match the lock
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
what="${1:-}"
case "$what" in
  "" | --system | --page | --page-installed) ;;
  *) echo "usage: scripts/install-deps.sh [--system | --page | --page-installed]" >&2; exit 2 ;;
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
  page_packages_installed && return 0
  (cd "$here/ui" && npm ci --no-audit --no-fund --prefer-offline --loglevel=error)
  lock_digest > "$stamp"
}

case "$what" in
  --system) install_system_packages ;;
  --page) install_page_packages ;;
  --page-installed) page_packages_installed ;;
  *) install_system_packages; install_page_packages ;;
esac
