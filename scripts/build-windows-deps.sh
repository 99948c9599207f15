#!/usr/bin/env bash
# Builds the static Windows (x86_64, MinGW-w64) libraries the Windows build of Ведарий links:
# Qt (qtbase: Core, Gui, Widgets, Test, with only the features the program uses), SQLite, libzip
# over zlib, nettle, ICU (collation and converters) and libmdb, from Debian's own source
# packages. It installs the cross toolchain and Wine with apt-get, fetches the sources through an
# apt configuration of its own (the system's sources are left as they are), and builds into a
# folder keyed by what it builds:
#
#   ${VEDARY_WINDOWS_DEPS:-$HOME/.cache/vedary-windows}/<key>/prefix   the installed libraries
#   ${VEDARY_WINDOWS_DEPS:-$HOME/.cache/vedary-windows}/current        -> <key>, for the preset
#   ${VEDARY_WINDOWS_DEPS:-$HOME/.cache/vedary-windows}/wine           the Wine prefix
#
# Each library is built once: a second run finds its stamp and does nothing. A change of a
# version or of the way something is built changes the key, and everything is built afresh.
# VEDARY_JOBS sets the parallel jobs (all cores by default). A build from nothing takes some 25
# minutes of CPU time, most of it Qt's (about 14 minutes on 2 cores); each step logs the seconds
# since the start. The installed libraries take some 110 MB, the Wine prefix 700.
set -euo pipefail
shopt -s inherit_errexit
here=$(cd "$(dirname "$0")/.." && pwd)

qt_version=6.4.2
icu_version=72.1
sqlite_version=3.40.1
libzip_version=1.7.3
# Debian 12's 1.0.0 source is not on every mirror; 1.0.1 (Debian 13) is its bug-fix release.
mdbtools_version=1.0.1
# Raised whenever a library is built differently with the same versions.
recipe=3

triplet=x86_64-w64-mingw32
jobs=${VEDARY_JOBS:-$(nproc)}
deps_root=${VEDARY_WINDOWS_DEPS:-$HOME/.cache/vedary-windows}

log() { printf '== %s (%d s)\n' "$*" "$SECONDS" >&2; }

# --- The toolchain -------------------------------------------------------------------------

packages=(
    g++-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64 libz-mingw-w64-dev
    wine64 xvfb xauth nsis zip
    cmake ninja-build pkg-config make autoconf automake libtool bison flex tcl python3
    xz-utils debian-archive-keyring
    # ICU's data tools (icupkg, pkgdata) of the same ICU version, for the cross build's data.
    icu-devtools
    # The host's Qt tools (moc, rcc, uic) of the same Qt version.
    qt6-base-dev qt6-base-dev-tools
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -ne 0 ]; then
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
host_qt=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
case $host_qt in
    "$qt_version"*) ;;
    *) echo "the host's Qt tools are $host_qt, the Windows Qt is $qt_version" >&2; exit 1 ;;
esac

gcc_version=$($triplet-gcc-posix -dumpversion)
key="mingw$gcc_version-qt$qt_version-icu$icu_version-sqlite$sqlite_version-libzip$libzip_version-mdbtools$mdbtools_version-r$recipe"
top=$deps_root/$key
prefix=$top/prefix
src=$top/src
build=$top/build
stamps=$top/stamps
mkdir -p "$prefix/lib/pkgconfig" "$prefix/include" "$src" "$stamps"
log "Windows libraries in $top"

toolchain=$top/windows-mingw.cmake
cp "$here/cmake/windows-mingw.cmake" "$toolchain"
export VEDARY_WINDOWS_PREFIX=$prefix
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig:/usr/$triplet/lib/pkgconfig
unset PKG_CONFIG_PATH

# --- Sources: Debian's, through an apt configuration of our own ------------------------------

apt_dir=$deps_root/apt
# Runs apt-get with the sources of one Debian release (binary and source), kept under apt/.
private_apt() {
    local suite=$1
    shift
    local dir=$apt_dir/$suite
    local options=(-o Dir::Etc::sourcelist="$dir/sources.list" -o Dir::Etc::sourceparts=-
        -o Dir::State::Lists="$dir/lists" -o Dir::Cache="$dir/cache")
    if [ ! -f "$dir/updated" ]; then
        mkdir -p "$dir/lists/partial" "$dir/cache/archives/partial"
        local signed="[signed-by=/usr/share/keyrings/debian-archive-keyring.gpg]"
        printf 'deb %s http://deb.debian.org/debian %s main\ndeb-src %s http://deb.debian.org/debian %s main\n' \
            "$signed" "$suite" "$signed" "$suite" >"$dir/sources.list"
        apt-get "${options[@]}" update >&2
        touch "$dir/updated"
    fi
    apt-get "${options[@]}" "$@"
}
# Fetches the sources of a source package (name, Debian release, upstream version) with apt-get
# and prints the path of the upstream tarball. A mirror may lack a package's other files (its
# .dsc, say): the upstream tarball alone is required, checked against the checksum the signed
# index gives.
fetch_source() {
    local package=$1 suite=$2 version=$3
    local line file sum
    line=$(private_apt "$suite" source --download-only --print-uris "$package" |
        grep -E "\.orig\.tar\.(gz|xz|bz2)' " | grep -F "_$version")
    file=$(echo "$line" | awk '{print $2}')
    sum=$(echo "$line" | awk '{print $4}' | sed 's/^SHA256://')
    if [ ! -f "$src/$file" ] || ! echo "$sum  $src/$file" | sha256sum -c --status; then
        (cd "$src" && private_apt "$suite" source --download-only "$package" >&2) || true
        echo "$sum  $src/$file" | sha256sum -c --status || {
            echo "$file: not fetched, or its checksum does not match" >&2
            exit 1
        }
    fi
    echo "$src/$file"
}

# Unpacks a tarball into a fresh folder under build/ and prints the source folder's path.
unpack() {
    local tarball=$1 name=$2
    rm -rf "${build:?}/$name"
    mkdir -p "$build/$name"
    tar -xf "$tarball" -C "$build/$name"
    local dirs=("$build/$name"/*/)
    echo "${dirs[0]%/}"
}

# Runs a command with its output in build/log; shows the end of it if the command fails.
quiet() {
    "$@" >>"$build/log" 2>&1 || {
        tail -40 "$build/log" >&2
        echo "failed: $*" >&2
        return 1
    }
}

step_done() { [ -f "$stamps/$1" ]; }
finish_step() {
    touch "$stamps/$1"
    rm -rf "${build:?}/$1"
}

# --- SQLite ---------------------------------------------------------------------------------

if ! step_done sqlite; then
    log "SQLite $sqlite_version"
    tarball=$(fetch_source sqlite3 bookworm "$sqlite_version")
    dir=$(unpack "$tarball" sqlite)
    # Debian's source is the full tree: the amalgamation is made with the host's tools.
    mkdir "$build/sqlite/amalgamation"
    (cd "$build/sqlite/amalgamation" && "$dir/configure" --disable-tcl >/dev/null && make sqlite3.c >/dev/null)
    # The options Debian builds its libsqlite3 with, so that both builds behave alike.
    flags=(-O2 -fno-strict-aliasing -DSQLITE_SECURE_DELETE -DSQLITE_ENABLE_COLUMN_METADATA
        -DSQLITE_ENABLE_FTS3 -DSQLITE_ENABLE_FTS3_PARENTHESIS -DSQLITE_ENABLE_FTS4 -DSQLITE_ENABLE_FTS5
        -DSQLITE_ENABLE_RTREE=1 -DSQLITE_SOUNDEX=1 -DSQLITE_ENABLE_UNLOCK_NOTIFY
        -DSQLITE_OMIT_LOOKASIDE=1 -DSQLITE_ENABLE_DBSTAT_VTAB -DSQLITE_ALLOW_ROWID_IN_VIEW
        -DSQLITE_ENABLE_UPDATE_DELETE_LIMIT=1 -DSQLITE_ENABLE_LOAD_EXTENSION -DSQLITE_ENABLE_JSON1
        -DSQLITE_LIKE_DOESNT_MATCH_BLOBS -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_FTS3_TOKENIZER=1
        -DSQLITE_USE_URI=1 -DSQLITE_MAX_SCHEMA_RETRY=25 -DSQLITE_ENABLE_PREUPDATE_HOOK
        -DSQLITE_ENABLE_SESSION -DSQLITE_ENABLE_STMTVTAB -DSQLITE_MAX_VARIABLE_NUMBER=250000)
    (cd "$build/sqlite/amalgamation" &&
        $triplet-gcc-posix "${flags[@]}" -c sqlite3.c -o sqlite3.o &&
        rm -f libsqlite3.a && $triplet-ar rcs libsqlite3.a sqlite3.o)
    install -m 644 "$build/sqlite/amalgamation/libsqlite3.a" "$prefix/lib/"
    install -m 644 "$build/sqlite/amalgamation/sqlite3.h" "$build/sqlite/amalgamation/sqlite3ext.h" "$prefix/include/"
    cat >"$prefix/lib/pkgconfig/sqlite3.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: SQLite
Description: SQL database engine
Version: $sqlite_version
Libs: -L\${libdir} -lsqlite3
Cflags: -I\${includedir}
EOF
    finish_step sqlite
fi

# --- libzip (over Debian's MinGW zlib) ------------------------------------------------------

if ! step_done libzip; then
    log "libzip $libzip_version"
    tarball=$(fetch_source libzip bookworm "$libzip_version")
    dir=$(unpack "$tarball" libzip)
    cmake -S "$dir" -B "$build/libzip/build" -G Ninja -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
        -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
        -DENABLE_OPENSSL=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_COMMONCRYPTO=OFF \
        -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF \
        -DZLIB_LIBRARY=/usr/$triplet/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/$triplet/include >/dev/null
    cmake --build "$build/libzip/build" -j "$jobs" >/dev/null
    cmake --install "$build/libzip/build" >/dev/null
    finish_step libzip
fi

# --- nettle: hashes and ciphers for files protected with a password ------------------------
# Self-contained: its stamp carries its version, so a prefix built before nettle was needed gets
# it on the next run without the rest being rebuilt. Only the symmetric half is built (no GMP).

nettle_version=3.8.1
if ! step_done "nettle-$nettle_version"; then
    log "nettle $nettle_version"
    tarball=$(fetch_source nettle bookworm "$nettle_version")
    dir=$(unpack "$tarball" "nettle-$nettle_version")
    (
        cd "$dir"
        ./configure --host=$triplet CC=$triplet-gcc-posix --prefix="$prefix" --libdir="$prefix/lib" \
            --enable-static --disable-shared --disable-public-key --disable-assembler \
            --disable-documentation --disable-openssl --disable-gcov >/dev/null
        make -j "$jobs" libnettle.a >/dev/null
        make install-headers install-pkgconfig >/dev/null
        install -m 644 libnettle.a "$prefix/lib/"
        rm -f "$prefix/lib/pkgconfig/hogweed.pc"
    )
    finish_step "nettle-$nettle_version"
fi

# --- libmdb (mdbtools), without glib --------------------------------------------------------

if ! step_done mdbtools; then
    log "mdbtools $mdbtools_version (libmdb)"
    tarball=$(fetch_source mdbtools trixie "$mdbtools_version")
    dir=$(unpack "$tarball" mdbtools)
    (
        cd "$dir"
        autoreconf -fi >/dev/null 2>&1
        # Without glib libmdb uses its own small replacement (mdbfakeglib.h); without iconv it
        # converts text with the C runtime, which the program does not rely on.
        ./configure --host=$triplet CC=$triplet-gcc-posix --prefix="$prefix" \
            --enable-static --disable-shared --disable-glib --disable-iconv --disable-man >/dev/null
        make -C include >/dev/null
        # The C runtime of MinGW names its locale type _locale_t.
        sed -i 's/^typedef locale_t mdb_locale_t;/typedef _locale_t mdb_locale_t;/' include/mdbtools.h
        # configure adds -D_spawnv=spawnv for MinGW, which clashes with MinGW's own prototypes;
        # libmdb does not spawn anything. Its stdio calls on the database's stream go to the
        # program's own functions (mdbstdio.h), which read an encrypted file's pages decrypted
        # where the C runtime has no streams of a program's making.
        make -C src/libmdb CFLAGS="-O2 -Wall -include $here/components/platform/mdbstdio.h" -j "$jobs" >/dev/null
        make -C src/libmdb install >/dev/null
        make -C include install >/dev/null
        make install-pkgconfigDATA >/dev/null
        rm -f "$prefix/lib/pkgconfig/libmdbsql.pc" "$prefix/lib/libmdb.la"
    )
    finish_step mdbtools
fi

# --- ICU: what collation and the code-page converters need, its data cut down to match ------

if ! step_done icu; then
    log "ICU $icu_version"
    host_icu=$(dpkg-query -W -f='${Version}' icu-devtools)
    case $host_icu in
        "$icu_version"*) ;;
        *) echo "the host's ICU tools are $host_icu, the Windows ICU is $icu_version" >&2; exit 1 ;;
    esac
    tarball=$(fetch_source icu bookworm "$icu_version")
    dir=$(unpack "$tarball" icu)/source
    options=(--disable-tests --disable-samples --disable-extras --disable-icuio --disable-layoutex --disable-tools)
    # The cross build runs two data tools on the host, icupkg and pkgdata: Debian's, of the same
    # version, stand in for a host build of ICU. configure writes the host's make fragments
    # (config/icucross.mk and .inc) that the cross build reads.
    mkdir -p "$build/icu/host/bin"
    (cd "$build/icu/host" && quiet "$dir/configure" "${options[@]}" && quiet make config/icucross.mk config/icucross.inc)
    ln -s /usr/sbin/icupkg /usr/bin/pkgdata "$build/icu/host/bin/"
    # The program uses ICU's collation, its character iteration and its converters alone; the
    # formatting, transliteration, regular expressions, break iteration and IDNA are left out of
    # the build (a part left out compiles to nothing). The installed headers say the same
    # (icu-uc.pc below), so that nothing left out can be called.
    uconfig=(-DUCONFIG_NO_FORMATTING=1 -DUCONFIG_NO_TRANSLITERATION=1 -DUCONFIG_NO_REGULAR_EXPRESSIONS=1
        -DUCONFIG_NO_BREAK_ITERATION=1 -DUCONFIG_NO_IDNA=1)

    # The data: the root and Russian collation and locale data, English, and the converters of
    # the code pages text may come in; the break iterators and every other locale go.
    dat=$(ls "$dir"/data/in/icudt*l.dat)
    icupkg=/usr/sbin/icupkg
    "$icupkg" -l "$dat" >"$build/icu/items.txt"
    # The converters of the code pages the Jet 3 text of an Access file may be written in (the
    # names ICU gives CP<n>, windows-<n>, ISO-8859-<n>, KOI8-R and KOI8-U), with what they
    # extend; UTF-8, UTF-16 and Latin-1 are built into ICU.
    converters=(
        ibm-5346_P100-1998 ibm-5347_P100-1998 ibm-5348_P100-1997 ibm-5349_P100-1998 ibm-5350_P100-1998
        ibm-9447_P100-2002 ibm-9448_X100-2005 ibm-9449_P100-2002 ibm-5354_P100-1998
        ibm-874_P100-1995 windows-874-2000 ibm-943_P15A-2003 windows-936-2000 ibm-1386_P100-2001
        ibm-949_P110-1999 windows-949-2000 ibm-1363_P11B-1998 ibm-950_P110-1999 windows-950-2000
        ibm-1373_P100-2002
        ibm-912_P100-1995 ibm-913_P100-2000 ibm-914_P100-1995 ibm-915_P100-1995 ibm-1089_P100-1995
        ibm-9005_X110-2007 ibm-5012_P100-1999 ibm-920_P100-1995 ibm-878_P100-1996 ibm-1168_P100-2002
        ibm-437_P100-1995 ibm-737_P100-1997 ibm-775_P100-1996 ibm-850_P100-1995 ibm-852_P100-1995
        ibm-855_P100-1995 ibm-857_P100-1995 ibm-858_P100-1997 ibm-860_P100-1995 ibm-861_P100-1995
        ibm-862_P100-1995 ibm-863_P100-1995 ibm-864_X110-1999 ibm-865_P100-1995 ibm-866_P100-1995
        ibm-869_P100-1995
    )
    keep_converters="^($(IFS='|'; echo "${converters[*]}"))\\.cnv\$"
    {
        grep -E '^brkitr/' "$build/icu/items.txt" || true
        grep -E '\.cnv$' "$build/icu/items.txt" | grep -vE "$keep_converters" || true
        # Locale data (names like de.res, zh_Hant_TW.res), in every tree, but for Russian and English.
        grep -E '(^|/)[a-z]{2,3}(_[A-Za-z0-9]*)*\.res$' "$build/icu/items.txt" |
            grep -vE '(^|/)(ru|en)(_[A-Za-z0-9]*)*\.res$' | grep -vE '(^|/)(root|pool|res_index)\.res$' || true
    } | sort -u >"$build/icu/remove.txt"
    # icupkg names the items after the output file: it keeps the name of the original. It
    # refuses to leave an item without one it depends on; such an item stays.
    mkdir "$build/icu/trimmed"
    trimmed=$build/icu/trimmed/$(basename "$dat")
    for _ in 1 2 3 4 5; do
        if "$icupkg" -r "$build/icu/remove.txt" "$dat" "$trimmed" 2>"$build/icu/trim.log"; then
            break
        fi
        rm -f "$trimmed"
        sed -n 's/.* depends on missing item \(.*\)$/\1/p' "$build/icu/trim.log" >"$build/icu/needed.txt"
        [ -s "$build/icu/needed.txt" ] || { cat "$build/icu/trim.log" >&2; exit 1; }
        grep -vxF -f "$build/icu/needed.txt" "$build/icu/remove.txt" >"$build/icu/remove.new" || true
        mv "$build/icu/remove.new" "$build/icu/remove.txt"
    done
    [ -f "$trimmed" ] || { cat "$build/icu/trim.log" >&2; exit 1; }
    cp "$trimmed" "$dat"

    mkdir "$build/icu/cross"
    (
        cd "$build/icu/cross"
        "$dir/configure" --host=$triplet --with-cross-build="$build/icu/host" --prefix="$prefix" \
            --enable-static --disable-shared --with-data-packaging=static "${options[@]}" \
            CC=$triplet-gcc-posix CXX=$triplet-g++-posix CPPFLAGS="${uconfig[*]}" \
            CFLAGS=-O2 CXXFLAGS="-O2 -std=c++17" >/dev/null
        # The libraries and the data; ICU's own tools are not needed for Windows.
        mkdir -p lib bin
        for d in stubdata common i18n data; do quiet make -j "$jobs" -C $d; done
        quiet make -C common install
        quiet make -C i18n install
    )
    # A static MinGW ICU names its libraries libsicu*.a and its data sicudt.a.
    install -m 644 "$build/icu/cross/lib/sicudt.a" "$prefix/lib/libsicudt.a"
    cat >"$prefix/lib/pkgconfig/icu-uc.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: icu-uc
Description: International Components for Unicode: Common and Data libraries
Version: $icu_version
Libs: -L\${libdir} -lsicuuc -lsicudt
Cflags: -I\${includedir} -DU_STATIC_IMPLEMENTATION ${uconfig[*]}
EOF
    cat >"$prefix/lib/pkgconfig/icu-i18n.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: icu-i18n
Description: International Components for Unicode: Internationalization library
Version: $icu_version
Requires: icu-uc
Libs: -L\${libdir} -lsicuin
Cflags: -I\${includedir} -DU_STATIC_IMPLEMENTATION
EOF
    finish_step icu
fi

# --- Qt (qtbase), static ---------------------------------------------------------------------

if ! step_done qt; then
    log "Qt $qt_version"
    tarball=$(fetch_source qt6-base bookworm "$qt_version")
    dir=$(unpack "$tarball" qt)
    # Debian's source leaves out the Wintab headers the Windows platform plugin's tablet support
    # includes; Wine's (LGPL) declarations of the same API stand in, from Debian's libwine-dev.
    mkdir -p "$build/qt/wine"
    (cd "$build/qt/wine" && private_apt bookworm download libwine-dev >/dev/null 2>&1 && dpkg-deb -x libwine-dev_*.deb x)
    wintab=$dir/src/3rdparty/wintab
    mkdir -p "$wintab"
    cp "$build/qt/wine/x/usr/include/wine/wine/windows/wintab.h" "$wintab/wine_wintab.h"
    cp "$build/qt/wine/x/usr/include/wine/wine/windows/pktdef.h" "$wintab/wine_pktdef.h"
    cat >"$wintab/wintab.h" <<'EOF'
#ifndef VEDARY_WINTAB_H
#define VEDARY_WINTAB_H
#include <windows.h>
#ifndef API
#define API WINAPI
#endif
#ifndef WINELIB_NAME_AW
#ifdef UNICODE
#define WINELIB_NAME_AW(func) func##W
#else
#define WINELIB_NAME_AW(func) func##A
#endif
#endif
#ifndef DECL_WINELIB_TYPE_AW
#define DECL_WINELIB_TYPE_AW(type) typedef WINELIB_NAME_AW(type) type;
#endif
#include "wine_wintab.h"
#endif
EOF
    cat >"$wintab/pktdef.h" <<'EOF'
#include "wine_pktdef.h"
EOF
    # Only what the program uses of Qt is built: the modules Core, Gui, Widgets and Test, the
    # Windows and offscreen platforms (the tests run offscreen; the offscreen platform draws
    # with FreeType), PNG and XPM images (icons) and BMP (skins). The rest goes: the other
    # modules (network, SQL, printing, D-Bus, OpenGL, XML, concurrent), the Direct2D platform
    # (a second build of the Windows one), the image plugins (GIF, ICO, JPEG), Vulkan, PDF,
    # ODF and Markdown text, and the widgets and dialogs no window of the program shows.
    qt_without=(
        network sql printsupport concurrent xml
        direct2d1_1 vulkan gif ico jpeg movie pdf textodfwriter textmarkdownreader
        textmarkdownwriter sessionmanager systemtrayicon undocommand undostack undogroup
        graphicsview mdiarea calendarwidget datetimeedit dial lcdnumber wizard fontdialog
        colordialog undoview keysequenceedit fontcombobox syntaxhighlighter datawidgetmapper
        splashscreen toolbox tablewidget treewidget columnview commandlinkbutton
    )
    mkdir "$build/qt/build"
    (
        cd "$build/qt/build"
        "$dir/configure" -prefix "$prefix" -xplatform win32-g++ -qt-host-path /usr \
            -static -release -nomake examples -nomake tests -no-opengl -no-dbus \
            -qt-zlib -qt-pcre -qt-libpng -no-libjpeg -qt-freetype -qt-harfbuzz -no-icu \
            "${qt_without[@]/#/-no-feature-}" \
            -- -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
            >configure.log 2>&1 || { tail -40 configure.log >&2; exit 1; }
        cmake --build . --parallel "$jobs" >build.log 2>&1 || { grep -B2 -A10 -m5 'error' build.log >&2; exit 1; }
        cmake --install . >/dev/null
    )
    finish_step qt
fi

# The Wine prefix the build-time tools and the tests run in.
"$here/scripts/wine.sh" cmd /c exit 0 >/dev/null 2>&1 || true

ln -sfn "$key" "$deps_root/current"
rm -rf "$build"
log "done: $prefix"
