#!/usr/bin/env bash
# Cross-builds the drawing libraries the Windows editor needs (cairo on pixman, libpng for its
# PNG code, freetype so text is drawn from the same font files as on Linux) as static libraries
# from Debian's source packages. Debian has mingw builds of none of them (zlib aside).
#
#   tools/winlibs/build.sh SOURCES TRIPLE PREFIX
#
# SOURCES holds the downloaded tarballs (fetched here when missing, through a private apt
# sources list and state folder: the machine's package configuration stays as it is). PREFIX
# gets include/, lib/ and a stamp; a second call with the same versions does nothing.
set -euo pipefail
SOURCES="$1"
TRIPLE="$2"
PREFIX="$3"

# name, tarball, sha256: the exact upstream sources of Debian 12's packages.
TARBALLS=(
    "pixman pixman_0.42.2.orig.tar.gz ea1480efada2fd948bc75366f7c349e1c96d3297d09a3fe62626e38e234a625e"
    "libpng1.6 libpng1.6_1.6.39.orig.tar.gz a00e9d2f2f664186e4202db9299397f851aea71b36a35e74910b8820e380d441"
    "freetype freetype_2.12.1+dfsg.orig.tar.xz 7dedb6b9adf331559daea614a83b8de42a753e685ec8e1c4bdb4529eb880b0d1"
    "cairo cairo_1.16.0.orig.tar.xz 5e7b29b3f113ef870d1e3ecf8adf21f923396401604bda16d44be45e66052331"
)
STAMP="$PREFIX/.built"
WANT="$(printf '%s\n' "${TARBALLS[@]}" | sha256sum | cut -c1-16) $(sha256sum "$0" | cut -c1-16)"
if [ -f "$STAMP" ] && [ "$(cat "$STAMP")" = "$WANT" ]; then
    exit 0
fi

fetch() {
    local missing=() entry name file sum
    for entry in "${TARBALLS[@]}"; do
        read -r name file sum <<<"$entry"
        [ -f "$SOURCES/$file" ] || missing+=("$name")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local apt="$SOURCES/apt"
    mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial"
    cat >"$apt/sources.list" <<'EOF'
deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main
EOF
    local options=(-o Dir::Etc::SourceList="$apt/sources.list" -o Dir::Etc::SourceParts=-
                   -o Dir::State::Lists="$apt/lists" -o Dir::Cache="$apt/cache"
                   -o APT::Sandbox::User=root)
    apt-get "${options[@]}" update -qq
    # Only the upstream tarballs are used; a Debian diff the mirror lacks does not matter.
    (cd "$SOURCES" && apt-get "${options[@]}" source --download-only -qq "${missing[@]}") || true
}

mkdir -p "$SOURCES"
fetch
for entry in "${TARBALLS[@]}"; do
    read -r name file sum <<<"$entry"
    if [ ! -f "$SOURCES/$file" ]; then
        echo "winlibs: $file could not be fetched" >&2
        exit 1
    fi
    echo "$sum  $SOURCES/$file" | sha256sum -c --quiet - || exit 1
done

WORK="$PREFIX/work"
rm -rf "$WORK" "$PREFIX/include" "$PREFIX/lib"
mkdir -p "$WORK"
for entry in "${TARBALLS[@]}"; do
    read -r name file sum <<<"$entry"
    tar -xf "$SOURCES/$file" -C "$WORK"
done

JOBS="$(nproc)"
export PKG_CONFIG_LIBDIR="$PREFIX/lib/pkgconfig:/usr/$TRIPLE/lib/pkgconfig"
export PKG_CONFIG_PATH=
export CC="$TRIPLE-gcc-posix"
CFLAGS="-O2"
[ "${TRIPLE%%-*}" = i686 ] && CFLAGS="$CFLAGS -msse2 -mfpmath=sse"
export CFLAGS
AUTOCONF_COMMON=(--host="$TRIPLE" --prefix="$PREFIX" --enable-static --disable-shared)
CMAKE_COMMON=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_SYSTEM_NAME=Windows
              -DCMAKE_C_COMPILER="$CC" -DCMAKE_RC_COMPILER="$TRIPLE-windres"
              -DCMAKE_FIND_ROOT_PATH="/usr/$TRIPLE;$PREFIX"
              -DCMAKE_FIND_ROOT_PATH_MODE_PROGRAM=NEVER -DCMAKE_FIND_ROOT_PATH_MODE_LIBRARY=ONLY
              -DCMAKE_FIND_ROOT_PATH_MODE_INCLUDE=ONLY -DCMAKE_INSTALL_PREFIX="$PREFIX"
              -DBUILD_SHARED_LIBS=OFF)
quiet() {
    local log="$WORK/$1.log"
    shift
    "$@" >"$log" 2>&1 || {
        tail -40 "$log" >&2
        echo "winlibs: failed, see $log" >&2
        exit 1
    }
}

echo "winlibs: building pixman, libpng, freetype and cairo for $TRIPLE" >&2
(cd "$WORK"/pixman-* &&
    quiet pixman-configure ./configure "${AUTOCONF_COMMON[@]}" --disable-gtk --disable-libpng \
        --disable-openmp &&
    quiet pixman-make make -j"$JOBS" -C pixman install &&
    quiet pixman-pc make install-pkgconfigDATA)

(cd "$WORK"/libpng-* &&
    quiet libpng-configure cmake -S . -B build "${CMAKE_COMMON[@]}" -DPNG_SHARED=OFF \
        -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DPNG_HARDWARE_OPTIMIZATIONS=OFF &&
    quiet libpng-build cmake --build build -j"$JOBS" --target install)

# No bzip2, PNG or shaping inside freetype: it only reads the embedded TrueType fonts. zlib is
# the system's (its own copy would clash with it at link time).
(cd "$WORK"/freetype-* &&
    quiet freetype-configure cmake -S . -B build "${CMAKE_COMMON[@]}" -DFT_REQUIRE_ZLIB=ON \
        -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON \
        -DFT_DISABLE_BROTLI=ON &&
    quiet freetype-build cmake --build build -j"$JOBS" --target install)

# Image surfaces, PNG and freetype fonts are what the plug-in draws with; no fontconfig, so
# fonts come only from what the plug-in hands over.
(cd "$WORK"/cairo-* &&
    quiet cairo-configure ./configure "${AUTOCONF_COMMON[@]}" --enable-win32=yes \
        --enable-win32-font=yes --enable-ft=yes --enable-fc=no --enable-png=yes \
        --disable-xlib --disable-xcb --disable-quartz --disable-ps --disable-pdf \
        --disable-svg --disable-script --disable-interpreter --disable-trace \
        --disable-gobject --disable-full-testing --disable-gtk-doc \
        CPPFLAGS="-DCAIRO_WIN32_STATIC_BUILD" &&
    # Fortified calls would need mingw's libssp beside the plug-in.
    sed -i 's/-Wp,-D_FORTIFY_SOURCE=2//g' src/Makefile &&
    quiet cairo-make make -j"$JOBS" -C src install)

rm -rf "$WORK"
echo "$WANT" >"$STAMP"
