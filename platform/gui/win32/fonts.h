// Text on Windows: no fontconfig there, so the DejaVu faces that Linux finds on the system travel
// inside the plug-in and are hinted as Debian's defaults hint them, and text matches Linux.
#pragma once

typedef struct _cairo_font_face cairo_font_face_t;
typedef struct _cairo_font_options cairo_font_options_t;

namespace win32 {

// The embedded face; the caller does not own it. Null only when freetype refuses the font.
cairo_font_face_t* fontFace(bool bold, bool condensed);
// Grey anti-aliasing with slight hinting, as fontconfig asks for on Linux.
const cairo_font_options_t* fontOptions();

}  // namespace win32
