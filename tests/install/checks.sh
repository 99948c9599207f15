# What the install checks share, sourced by them: need skips the check (status 77) when a tool
# it runs is not installed; fail counts a failure and prints it, with what was found.
failures=0
need() {
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            echo "SKIP: $tool is not installed (scripts/install-deps.sh installs it)"
            exit 77
        fi
    done
}
fail() {
    printf 'FAIL: %s\n' "$1"
    [ $# -lt 2 ] || printf '%s\n' "$2"
    failures=$((failures + 1))
}
