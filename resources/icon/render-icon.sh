#!/bin/sh
# Renders the program icon's PNGs (32-bit RGBA) from the SVG sources beside this script.
# Needs rsvg-convert (Debian: librsvg2-bin). Run it after editing an SVG and commit the PNGs.
set -eu
cd "$(dirname "$0")"
render() { # source size
    rsvg-convert --width "$2" --height "$2" --keep-aspect-ratio --format png \
        --output "mainicon-$2.png" "$1"
}
render mainicon-16.svg 16
render mainicon-32.svg 32
for size in 48 64 72 96 128; do
    render mainicon.svg "$size"
done
