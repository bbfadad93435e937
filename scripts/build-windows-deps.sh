#!/usr/bin/env bash
# Builds static x86_64-w64-mingw32 (posix threads) libraries of libsodium and
# the protobuf lite runtime for the Windows native messaging host.
#
# Debian ships no MinGW builds of either library, so we cross-build them from
# Debian's own source packages, at exactly the versions installed on the host:
# the generated *.pb.h files from the host's protoc only compile against the
# runtime of the same release.
#
# The result is cached outside the repository, keyed by those versions and
# the build recipe:
#   ${TANDOMAR_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tandomar-dedarud}/
#     mingw-w64/libsodium-<ver>_protobuf-<ver>_recipe-<n>/{include,lib}
# A cached prefix is reused as is. Build noise goes to stderr and to log files
# next to the prefixes; the last line on stdout is the prefix, so callers can
# use:  prefix=$(scripts/build-windows-deps.sh | tail -1)
set -euo pipefail

readonly TRIPLE=x86_64-w64-mingw32
readonly CC_MINGW=${TRIPLE}-gcc-posix
readonly CXX_MINGW=${TRIPLE}-g++-posix
# Bump when the build recipe changes, so stale caches get rebuilt. Each
# recipe has its own prefix, so checkouts of different recipes sharing one
# cache do not rebuild each other's.
readonly RECIPE=2
readonly OUR_SOURCES=/etc/apt/sources.list.d/tandomar-deb-src.sources
readonly OUR_LIST=/etc/apt/sources.list.d/tandomar-deb-src.list

LOG_DIR=""
SCRATCH=""
# Source paths compiled into the libraries (protobuf's check messages name
# their files) start at this fixed folder, not at the random scratch one:
# the host's .exe must not depend on where its dependencies were built.
PREFIX_MAP=""

say() { printf '[build-windows-deps] %s\n' "$*" >&2; }
die() { say "error: $*"; exit 1; }

as_root() {
  if [[ $EUID -eq 0 ]]; then "$@"; else sudo "$@"; fi
}

# Runs a command with its output in $LOG_DIR/<name>.log; on failure shows the
# end of that log, since that is where the real error is.
run_logged() {
  local name=$1; shift
  local log="$LOG_DIR/$name.log" start=$SECONDS
  say "$name ..."
  if ! "$@" >>"$log" 2>&1; then
    say "$name failed; last lines of $log:"
    tail -n 40 "$log" >&2
    return 1
  fi
  say "$name done ($((SECONDS - start))s)"
}

installed_version() {
  dpkg-query -W -f='${Version}' "$1" 2>/dev/null \
    || die "$1 is not installed (apt-get install $1)"
}

# Keeps directory names free of characters that upset shells and build tools.
sanitize() { printf '%s' "$1" | tr -c 'A-Za-z0-9._-' '_'; }

# Upstream version: no epoch, no Debian revision.
upstream_version() {
  local v=${1#*:}
  printf '%s' "${v%-*}"
}

source_available() {
  # No grep -q: it would stop reading early and fail the pipe (pipefail).
  apt-cache showsrc --only-source "$1" 2>/dev/null | grep -x "Version: $2" >/dev/null
}

# The 'Types: deb' stanzas of a deb822 file, turned into deb-src stanzas with
# the same URIs, suites, components and keys.
deb822_as_src() {
  awk 'BEGIN { RS = ""; ORS = "\n\n" }
  {
    n = split($0, line, "\n"); types = -1
    for (i = 1; i <= n; i++)
      if (tolower(line[i]) ~ /^types:/) types = i
    if (types < 0) next
    t = " " substr(line[types], 7) " "
    if (t !~ /[ \t]deb[ \t]/ || t ~ /[ \t]deb-src[ \t]/) next
    out = ""
    for (i = 1; i <= n; i++)
      out = out (i == types ? "Types: deb-src" : line[i]) (i < n ? "\n" : "")
    print out
  }' "$1"
}

oneline_as_src() {
  sed -nE 's/^([[:space:]]*)deb([[:space:]])/\1deb-src\2/p' "$1"
}

write_root_file() {
  local dest=$1 content=$2
  printf '%s' "$content" | as_root tee "$dest" >/dev/null
}

# apt-get source needs deb-src entries; mirror every enabled deb entry
# (including the security and updates suites, which carry +debNuN versions).
add_deb_src_entries() {
  local f stanzas="" lines=""
  for f in /etc/apt/sources.list.d/*.sources; do
    [[ -f $f && $f != "$OUR_SOURCES" ]] || continue
    stanzas+=$(deb822_as_src "$f")$'\n\n'
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f $f && $f != "$OUR_LIST" ]] || continue
    lines+=$(oneline_as_src "$f")$'\n'
  done
  local header="# Source entries mirroring the binary ones; added by scripts/build-windows-deps.sh"$'\n'
  if [[ -n ${stanzas//[[:space:]]/} ]]; then
    say "adding deb-src entries in $OUR_SOURCES"
    write_root_file "$OUR_SOURCES" "$header$stanzas"
  fi
  if [[ -n ${lines//[[:space:]]/} ]]; then
    say "adding deb-src entries in $OUR_LIST"
    write_root_file "$OUR_LIST" "$header$lines"
  fi
}

# Debian's libsodium source is a git snapshot without a generated configure,
# so autotools are needed too.
ensure_build_tools() {
  local -A pkg_of=(
    [dpkg-source]=dpkg-dev [autoreconf]=autoconf [automake]=automake
    [libtoolize]=libtool [make]=make [cmake]=cmake [ninja]=ninja-build
    [$CXX_MINGW]=g++-mingw-w64-x86-64-posix
  )
  local tool missing=()
  for tool in "${!pkg_of[@]}"; do
    command -v "$tool" >/dev/null || missing+=("${pkg_of[$tool]}")
  done
  ((${#missing[@]})) || return 0
  run_logged apt-update-tools as_root apt-get -o DPkg::Lock::Timeout=300 update
  run_logged install-build-tools as_root env DEBIAN_FRONTEND=noninteractive \
    apt-get -o DPkg::Lock::Timeout=300 install -y --no-install-recommends "${missing[@]}"
}

ensure_sources_known() {
  local sodium_ver=$1 protobuf_ver=$2
  if source_available libsodium "$sodium_ver" && source_available protobuf "$protobuf_ver"; then
    return
  fi
  add_deb_src_entries
  # A third-party repository without source indexes makes update fail even
  # though ours were fetched, so judge by what apt knows afterwards.
  run_logged apt-update as_root apt-get -o DPkg::Lock::Timeout=300 update \
    || say "apt-get update reported errors; checking whether the sources came through"
  source_available libsodium "$sodium_ver" \
    || die "libsodium source $sodium_ver not available from any deb-src entry"
  source_available protobuf "$protobuf_ver" \
    || die "protobuf source $protobuf_ver not available from any deb-src entry"
}

# Downloads and unpacks (patches applied) a source package; prints its dir.
fetch_source() {
  local pkg=$1 ver=$2 dir
  dir="$SCRATCH/src-$pkg"
  mkdir -p "$dir"
  # As root, apt warns that it downloads unsandboxed; harmless here.
  (cd "$dir" && run_logged "source-$pkg" apt-get source --only-source -q "$pkg=$ver")
  dir="$dir/$pkg-$(upstream_version "$ver")"
  [[ -d $dir ]] || die "apt-get source did not unpack $dir"
  printf '%s' "$dir"
}

build_libsodium() {
  local src=$1 stage=$2
  # No stack protector: with MinGW it links libssp-0.dll. No pthreads: on
  # Windows libsodium locks with a CRITICAL_SECTION anyway, and consumers then
  # need nothing but advapi32 (RtlGenRandom). No -g: keeps the archive small.
  (
    cd "$src"
    run_logged libsodium-autoreconf autoreconf -fi
    run_logged libsodium-configure ./configure \
      --host="$TRIPLE" --prefix="$stage" \
      --disable-shared --enable-static --disable-dependency-tracking \
      --disable-ssp --without-pthreads \
      CC="$CC_MINGW" CFLAGS="-O2 $PREFIX_MAP"
    run_logged libsodium-make make -j"$(nproc)"
    run_logged libsodium-install make install
  )
  # libtool and pkg-config files would point at the staging directory.
  rm -rf "$stage/lib/libsodium.la" "$stage/lib/pkgconfig"
}

build_protobuf_lite() {
  local src=$1 stage=$2 build="$SCRATCH/build-protobuf"
  local cmake_src=$src
  [[ -f $src/CMakeLists.txt ]] || cmake_src=$src/cmake
  local -a opts=(
    -G Ninja
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_INSTALL_PREFIX="$stage"
    -DCMAKE_SYSTEM_NAME=Windows
    -DCMAKE_SYSTEM_PROCESSOR=x86_64
    -DCMAKE_C_COMPILER="$CC_MINGW"
    -DCMAKE_CXX_COMPILER="$CXX_MINGW"
    -DCMAKE_RC_COMPILER="$TRIPLE-windres"
    -DCMAKE_C_FLAGS="$PREFIX_MAP"
    -DCMAKE_CXX_FLAGS="$PREFIX_MAP"
    # Only the MinGW sysroot; never the host's /usr/include or /usr/lib.
    -DCMAKE_FIND_ROOT_PATH="/usr/$TRIPLE"
    -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER
    -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY
    -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY
    -DCMAKE_FIND_ROOT_PATH_MODE_PACKAGE=ONLY
    -Dprotobuf_BUILD_TESTS=OFF
    -Dprotobuf_BUILD_PROTOC_BINARIES=OFF
    -Dprotobuf_BUILD_SHARED_LIBS=OFF
    -Dprotobuf_WITH_ZLIB=OFF
  )
  if grep -qs protobuf_BUILD_LIBPROTOC "$cmake_src/CMakeLists.txt"; then
    opts+=(-Dprotobuf_BUILD_LIBPROTOC=OFF)
  fi
  run_logged protobuf-configure cmake -S "$cmake_src" -B "$build" "${opts[@]}"
  # The full library and libprotoc are not needed and double the build time.
  run_logged protobuf-build cmake --build "$build" --target libprotobuf-lite
  # Upstream's own install components: its public header set (port_def.inc
  # and friends included) and the lite archive; cmake --install as a whole
  # would want the full library too.
  run_logged protobuf-install-headers cmake --install "$build" --component protobuf-headers
  run_logged protobuf-install-lite cmake --install "$build" --component libprotobuf-lite
}

check_prefix() {
  local p=$1 f
  for f in include/sodium.h include/sodium/crypto_sign.h lib/libsodium.a \
           include/google/protobuf/message_lite.h include/google/protobuf/port_def.inc \
           lib/libprotobuf-lite.a; do
    [[ -f $p/$f ]] || die "build finished but $p/$f is missing"
  done
}

main() {
  local sodium_ver protobuf_ver cache prefix stamp stage
  sodium_ver=$(installed_version libsodium-dev)
  protobuf_ver=$(installed_version libprotobuf-dev)
  cache="${TANDOMAR_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tandomar-dedarud}/mingw-w64"
  mkdir -p "$cache"
  cache=$(cd "$cache" && pwd -P)
  prefix="$cache/libsodium-$(sanitize "$sodium_ver")_protobuf-$(sanitize "$protobuf_ver")_recipe-$RECIPE"
  stamp="$prefix/.stamp"

  if [[ -f $stamp ]] && grep -qx "recipe=$RECIPE" "$stamp"; then
    printf '%s\n' "$prefix"
    return
  fi

  # One build per cache at a time; a second caller waits, then reuses it.
  exec 9>"$cache/.lock"
  flock 9
  if [[ -f $stamp ]] && grep -qx "recipe=$RECIPE" "$stamp"; then
    printf '%s\n' "$prefix"
    return
  fi

  SECONDS=0
  LOG_DIR="$cache/logs"
  rm -rf "$LOG_DIR"
  mkdir -p "$LOG_DIR"
  # Leftovers of builds that were killed; none can be running, we hold the lock.
  rm -rf "$cache"/.build.*
  # Same file system as the prefix, so the final rename is atomic.
  SCRATCH=$(mktemp -d "$cache/.build.XXXXXX")
  trap 'rm -rf "$SCRATCH"' EXIT
  PREFIX_MAP="-ffile-prefix-map=$SCRATCH=/tandomar-deps"
  stage="$SCRATCH/prefix"
  say "building libsodium $sodium_ver and protobuf-lite $protobuf_ver for $TRIPLE (logs: $LOG_DIR)"

  ensure_build_tools
  ensure_sources_known "$sodium_ver" "$protobuf_ver"
  local sodium_src protobuf_src
  sodium_src=$(fetch_source libsodium "$sodium_ver")
  protobuf_src=$(fetch_source protobuf "$protobuf_ver")
  build_libsodium "$sodium_src" "$stage"
  build_protobuf_lite "$protobuf_src" "$stage"
  check_prefix "$stage"

  # The stamp goes in last and the prefix appears in one rename, so an
  # interrupted build never looks finished.
  {
    echo "recipe=$RECIPE"
    echo "libsodium=$sodium_ver"
    echo "protobuf=$protobuf_ver"
    echo "compiler=$("$CXX_MINGW" -dumpfullversion)"
  } >"$stage/.stamp"
  rm -rf "$prefix"
  mv "$stage" "$prefix"
  say "done in ${SECONDS}s"
  printf '%s\n' "$prefix"
}

main "$@"
