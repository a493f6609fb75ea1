# Sourced by the fuzzing scripts and test.sh: sets `cxx` to a clang++ that links
# libFuzzer, installing clang and libFuzzer with apt-get when none does (unless
# install=0, when the caller's script exits 0 with a notice). Needs `root` (the
# checkout), `out` (a scratch folder) and `name` (the script's name for messages).

# A clang++ that links libFuzzer: try the compiler on an empty target.
probe_clang() {
  local candidate
  for candidate in clang++ clang++-19 clang++-18 clang++-17 clang++-16 clang++-15 clang++-14; do
    command -v "$candidate" >/dev/null 2>&1 || continue
    printf 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }\n' > "$out/probe.cpp"
    if "$candidate" -fsanitize=fuzzer,address,undefined "$out/probe.cpp" -o "$out/probe" >/dev/null 2>&1; then
      echo "$candidate"
      return 0
    fi
  done
  return 1
}

cxx="$(probe_clang || true)"
if [ -z "$cxx" ]; then
  if [ "$install" -eq 0 ]; then
    echo "$name: clang with libFuzzer is not installed; skipped"
    exit 0
  fi
  echo "$name: installing clang and libFuzzer"
  source "$root/scripts/apt_get.sh"
  vesk_apt_get update -qq
  vesk_apt_get install -y -qq --no-install-recommends clang >/dev/null
  major="$(clang++ --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -1)"
  vesk_apt_get install -y -qq --no-install-recommends "libclang-rt-$major-dev" >/dev/null
  cxx="$(probe_clang || true)"
  [ -n "$cxx" ] || { echo "$name: clang cannot link libFuzzer" >&2; exit 1; }
fi
