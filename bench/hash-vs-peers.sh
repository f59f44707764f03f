#!/usr/bin/env bash
# Whole-program hashing speed against the peers, on a 2 GiB file in the page cache:
#   fernhollow-cli hash   (CRC-32 and MD5 in one pass)
#   openssl dgst -md5     (MD5 only)
#   rhash --crc32 --md5   (both, as an SFV tool computes them)
# Each runs three times, interleaved; the best time counts.
# Usage: bench/hash-vs-peers.sh [path/to/fernhollow-cli] [size in MiB, default 2048]
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
cli=${1:-$here/build/release/fernhollow-cli}
mib=${2:-2048}
[[ -x $cli ]] || { echo "no fernhollow-cli at $cli (cmake --preset release && cmake --build --preset release)" >&2; exit 2; }
for tool in openssl rhash; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 2; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/fernhollow-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
file=$work/volume.bin
head -c $((mib * 1048576)) /dev/urandom >"$file"
cat "$file" >/dev/null  # into the page cache; hashing leaves it there
bytes=$(stat -c %s "$file")

now() { date +%s.%N; }
declare -A best
run() {  # name command...
    local name=$1 start end
    shift
    start=$(now)
    "$@" >"$work/$name.out"
    end=$(now)
    best[$name]=$(awk -v s="$start" -v e="$end" -v b="${best[$name]:-}" \
        'BEGIN { t = e - s; if (b != "" && b + 0 < t) t = b; printf "%.3f", t }')
}

for round in 1 2 3; do
    run fernhollow "$cli" hash "$file"
    run openssl openssl dgst -md5 "$file"
    run rhash rhash --crc32 --md5 "$file"
done

# The three must agree on what they computed.
read -r crc md5 _ <"$work/fernhollow.out"
grep -qi "$md5" "$work/openssl.out" || { echo "MD5 differs from openssl" >&2; exit 1; }
grep -qi "$crc" "$work/rhash.out" && grep -qi "$md5" "$work/rhash.out" ||
    { echo "CRC-32 or MD5 differs from rhash" >&2; exit 1; }

awk -v n="$bytes" -v f="${best[fernhollow]}" -v o="${best[openssl]}" -v r="${best[rhash]}" 'BEGIN {
    printf "%-22s %6.3f GB/s  (%.3f s)\n", "fernhollow-cli hash", n / f / 1e9, f
    printf "%-22s %6.3f GB/s  (%.3f s)\n", "openssl dgst -md5", n / o / 1e9, o
    printf "%-22s %6.3f GB/s  (%.3f s)\n", "rhash --crc32 --md5", n / r / 1e9, r
    printf "fernhollow / openssl: %.2fx   fernhollow / rhash: %.2fx\n", o / f, r / f
}'
