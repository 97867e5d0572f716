#!/usr/bin/env bash
# Runs one of the page's tools (npm, npx, node) with the Node.js the page needs first on PATH:
# the one scripts/install-deps.sh put in .node/ when the system's node is older, else the system's.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ -d "$here/.node/node_modules/.bin" ]; then export PATH="$here/.node/node_modules/.bin:$PATH"; fi
exec "$@"
