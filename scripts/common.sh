# Shared by the scripts (demo, test, web, package): paths and the configure/build steps.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# Build jobs: one per core unless JOBS says otherwise (a machine shared with other builds).
jobs=${JOBS:-$(nproc)}

# configure_and_build DIR TARGET [CMAKE ARGS...]
configure_and_build() {
    local dir=$1 target=$2
    shift 2
    cmake -S "$root" -B "$dir" -G Ninja "$@" >"$dir.configure.log" 2>&1 || {
        cat "$dir.configure.log" >&2
        echo "error: configuring $dir failed" >&2
        return 1
    }
    cmake --build "$dir" --target "$target" -j "$jobs"
}
