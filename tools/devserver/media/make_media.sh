#!/usr/bin/env bash
# Makes the demo organization's media with ffmpeg: the pictures its messages show,
# an animated GIF, a one-second clip and the picture of the demo link page. Usage: make_media.sh OUT_DIR
set -euo pipefail
out="$1"
mkdir -p "$out"
make() { ffmpeg -hide_banner -loglevel error -y "$@"; }
make -f lavfi -i "testsrc2=size=1280x800" -frames:v 1 "$out/sidebar-icons.png"
make -f lavfi -i "mandelbrot=size=960x640" -frames:v 1 "$out/floor-plan.png"
make -f lavfi -i "gradients=size=1600x1000:c0=0xff8438:c1=0x3a2f6b:x0=0:y0=0:x1=0:y1=1000:duration=1" \
  -frames:v 1 "$out/sunset.jpg"
make -f lavfi -i "gradients=size=1200x900:n=6:seed=7:duration=1" -frames:v 1 "$out/rainbow.jpg"
make -f lavfi -i "cellauto=size=800x600:rule=110" -frames:v 1 "$out/onboarding-sketch.png"
make -f lavfi -i "gradients=size=600x315:c0=0x4a57b8:c1=0x26c038:duration=1" -frames:v 1 "$out/link-page.png"
# An animated upload: a moving test pattern as a looping GIF.
make -f lavfi -i "testsrc2=size=360x240:rate=10:duration=1.5" \
  -vf "split[a][b];[a]palettegen=max_colors=64[p];[b][p]paletteuse" -loop 0 "$out/test-pattern.gif"
make -f lavfi -i "testsrc2=size=640x360:rate=25:duration=1" -f lavfi -i "sine=frequency=440:duration=1" \
  -c:v libx264 -pix_fmt yuv420p -preset veryfast -c:a aac -shortest -movflags +faststart "$out/demo-clip.mp4"
