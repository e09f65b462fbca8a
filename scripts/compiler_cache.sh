# Sourced by the build scripts: sets `launcher` to the CMake options that put
# a compiler cache in front of the compilers where the machine has one.
# Clones in other directories share it (paths are hashed relative to the
# clone at $root).
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
