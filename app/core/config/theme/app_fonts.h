#pragma once

// Adds the bundled Montserrat faces to the application's fonts (once per process).
void loadAppFonts();
