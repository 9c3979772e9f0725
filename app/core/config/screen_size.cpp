/*
 * Sorts a window width into its class; the bounds are exclusive, so 1024 is still lTablet.
 */
#include "core/config/screen_size.h"

ScreenSize currentSize(double w) {
  if (w > 1440) return ScreenSize::desktop;
  if (w > 1024) return ScreenSize::laptop;
  if (w > 768) return ScreenSize::lTablet;
  if (w > 425) return ScreenSize::tablet;
  if (w > 375) return ScreenSize::mobile;
  return ScreenSize::sMobile;
}
