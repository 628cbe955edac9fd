# Sourced by the measuring scripts that compare two builds. program_of
# SPEC NAME TARGET...: SPEC is a program (printed as its full path) or a git
# commit of $repo, which is built apart into $work/src-NAME (only the
# targets named) and whose build/qeb is printed.
program_of() {
    local spec=$1 name=$2
    shift 2
    if [ -x "$spec" ] && [ -f "$spec" ]; then
        realpath "$spec"
        return
    fi
    local dir="$work/src-$name"
    mkdir -p "$dir"
    git -C "$repo" archive "$spec" | tar -x -C "$dir"
    cmake -S "$dir" -B "$dir/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
    cmake --build "$dir/build" -j8 --target "$@" >/dev/null
    echo "$dir/build/qeb"
}
