#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (ASan + UBSan) into build-fuzz/ and runs each for
# SECONDS seconds on a working copy of its seed corpus.
#   scripts/fuzz.sh SECONDS [TARGET ...]     targets: frame exchange datamemory settings
# A finding stops its target; the input is kept in build-fuzz/findings/TARGET/ and the script
# exits 1. Put a finding's input into fuzz/corpus/TARGET/ (and a test beside the fix) so that
# every build replays it.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
  echo "usage: $0 SECONDS [frame|exchange|datamemory|settings ...]" >&2
  exit 2
fi
shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(frame exchange datamemory settings)

packages=(clang libclang-rt-dev cmake make pkg-config qt6-base-dev qt6-serialport-dev
          libqcustomplot-dev libsodium-dev)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DVEKLINK_FUZZ=ON -DVEKLINK_BENCHMARKS=OFF "${launcher[@]}" >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target "${targets[@]/#/veklink-fuzz-}"

status=0
for t in "${targets[@]}"; do
  work="build-fuzz/corpus/$t"
  findings="build-fuzz/findings/$t"
  mkdir -p "$work" "$findings"
  echo "== $t: ${seconds} s"
  # -rss_limit_mb: the decoders must not grow without bound on any input.
  if ! build-fuzz/fuzzbin/veklink-fuzz-"$t" "$work" "fuzz/corpus/$t" \
        -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 -max_len=16384 \
        -artifact_prefix="$findings/" -print_final_stats=1 2>"build-fuzz/$t.log"; then
    echo "   FINDING in $t: see build-fuzz/$t.log and $findings/" >&2
    tail -n 40 "build-fuzz/$t.log" >&2
    status=1
  else
    grep -E '^stat::number_of_executed_units|^stat::new_units_added' "build-fuzz/$t.log" | sed 's/^/   /'
  fi
done
exit $status
