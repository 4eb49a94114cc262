#!/usr/bin/env bash
# Fuzzes the picture readers as they are used: each picture kind through its file
# (fuzz_picture_file: the picture written to a memory file, opened as its one source and
# decoded as a thumbnail and whole), and every kind in memory (fuzz_picture).
#
#   fuzz/run_picture_fuzz.sh [kind...]     kinds: png tiff jpeg psd pcx tga picture
#                                          (default: all of them, one after another)
#
# Environment: SECONDS_EACH (600), TIMEOUT (2 s; 5 for picture), JOBS (how many kinds run at once, 1), BUILD (build-fuzz),
# OUT (/tmp/albumen-picture-fuzz). Builds the clang fuzz tree if needed (only the picture
# targets). A kind's seeds are its own corpus plus every kept picture of that kind in the
# other picture corpora; what a run finds new goes to OUT/<kind>/found, and a crash, a stall
# or a run beyond the memory limit leaves crash-*, timeout-*, leak-* or oom-* in OUT/<kind>/:
# mend the reader, copy the file into fuzz/corpus/picture_file/ and the replay test
# fuzz_replay.picture_file keeps it mended.
set -euo pipefail

HERE="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${BUILD:-$HERE/build-fuzz}"
OUT="${OUT:-/tmp/albumen-picture-fuzz}"
SECONDS_EACH="${SECONDS_EACH:-600}"
JOBS="${JOBS:-1}"
KINDS=("$@")
[ ${#KINDS[@]} -gt 0 ] || KINDS=(png tiff jpeg psd pcx tga picture)

if [ ! -f "$BUILD/build.ninja" ]; then
  cmake -S "$HERE" -B "$BUILD" -G Ninja -DALBUMEN_FUZZ=ON \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
fi
cmake --build "$BUILD" --target fuzz_picture_file fuzz_picture

CORPUS="$HERE/fuzz/corpus"

# The first bytes of each kind with a signature; PCX and TGA go by their corpora's names.
kind_of() {
  local head
  head="$(od -An -tx1 -N4 "$1" | tr -d ' \n')"
  case "$head" in
    89504e47) echo png ;;
    49492a00 | 4d4d002a | 49492b00 | 4d4d002b) echo tiff ;;
    ffd8ff*) echo jpeg ;;
    38425053) echo psd ;;
    *) echo other ;;
  esac
}

seeds_of() {
  local kind="$1" dir="$2" f
  mkdir -p "$dir"
  [ -d "$CORPUS/$kind" ] && cp -n "$CORPUS/$kind"/* "$dir"/ 2>/dev/null || true
  for f in "$CORPUS"/picture/* "$CORPUS"/picture_file/*; do
    case "$(basename "$f")" in "$kind"-* | big"$kind"-*) cp -n "$f" "$dir"/ ; continue ;; esac
    [ "$(kind_of "$f")" = "$kind" ] && cp -n "$f" "$dir"/
  done
  return 0
}

run_kind() {
  local kind="$1" target=fuzz_picture_file work="$OUT/$1"
  mkdir -p "$work/found"
  local timeout="${TIMEOUT:-2}"
  if [ "$kind" = picture ]; then
    target=fuzz_picture
    seeds=("$CORPUS/picture" "$CORPUS/png" "$CORPUS/jpeg")
    # Qt's GIF reader clears a kept GIF's 16384-pixel-wide screen in one call that nothing can
    # interrupt: its four decodes took 2.1 s under AddressSanitizer on a busy machine.
    timeout="${TIMEOUT:-5}"
  else
    seeds_of "$kind" "$work/seeds"
    seeds=("$work/seeds")
  fi
  echo "== $kind: $target, ${SECONDS_EACH}s, timeout ${timeout}s, seeds ${seeds[*]}"
  # AddressSanitizer keeps 256 MB of freed memory to catch its later use: beside a decode's own
  # memory that alone passed the memory limit, which is there to find decodes that hold more
  # than their budget, so the run keeps less.
  (cd "$work" && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=32}" \
      "$BUILD/fuzz/$target" \
      -max_total_time="$SECONDS_EACH" -rss_limit_mb=512 -timeout="$timeout" \
      -print_final_stats=1 "$work/found" "${seeds[@]}" >"$work/log" 2>&1) || true
  tail -n 12 "$work/log"
  ls "$work" | grep -E '^(crash|timeout|leak|oom|slow-unit)-' || echo "$kind: no findings"
}

if [ "$JOBS" -le 1 ]; then
  for kind in "${KINDS[@]}"; do run_kind "$kind"; done
else
  for kind in "${KINDS[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do wait -n; done
    run_kind "$kind" &
  done
  wait
fi
