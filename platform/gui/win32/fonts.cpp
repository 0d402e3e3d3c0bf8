/*
 * Puts four font files into the library's read-only data with assembler `.incbin`, then turns them
 * into cairo font faces the first time fontFace or fontOptions is called. Loading goes through one
 * FreeType library, from memory, inside a function-local static, so it happens once and the faces
 * stay for the process. A font that FreeType refuses leaves its slot null, and the shared options
 * are made either way.
 */
#include "platform/gui/win32/fonts.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

// The font files, assembled into the library's read-only data (KV_FONT_DIR: the fonts the
// Linux build draws with).
#define KV_STRING(x) #x
#define KV_EXPAND(x) KV_STRING(x)
// `__USER_LABEL_PREFIX__` adds the target's symbol prefix, so these assembler labels match the
// extern "C" names declared below.
#define KV_LABEL(name) KV_EXPAND(__USER_LABEL_PREFIX__) #name
// Each file gets a 16-aligned start label and an End label right after its bytes, so End minus
// start is the file's size.
#define KV_EMBED(name, file)                                           \
    ".balign 16\n" KV_LABEL(name) ":\n.incbin \"" KV_FONT_DIR "/" file \
                                  "\"\n" KV_LABEL(name##End) ":\n"
asm(".section .rdata,\"dr\"\n" KV_EMBED(kvFontSans, "DejaVuSans.ttf")
        KV_EMBED(kvFontSansBold, "DejaVuSans-Bold.ttf")
            KV_EMBED(kvFontCondensed, "DejaVuSansCondensed.ttf")
                KV_EMBED(kvFontCondensedBold, "DejaVuSansCondensed-Bold.ttf") ".text\n");

extern "C" const unsigned char kvFontSans[], kvFontSansEnd[], kvFontSansBold[], kvFontSansBoldEnd[],
    kvFontCondensed[], kvFontCondensedEnd[], kvFontCondensedBold[], kvFontCondensedBoldEnd[];

namespace win32 {

namespace {

struct Faces {
    FT_Library library = nullptr;
    cairo_font_face_t* faces[4] = {};
    cairo_font_options_t* options = nullptr;

    // Loaded once and kept for the process: cairo caches fonts by face beyond any one context.
    Faces() {
        static const unsigned char* const kFiles[4][2] = {
            {kvFontSans, kvFontSansEnd},
            {kvFontSansBold, kvFontSansBoldEnd},
            {kvFontCondensed, kvFontCondensedEnd},
            {kvFontCondensedBold, kvFontCondensedBoldEnd},
        };
        options = cairo_font_options_create();
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
        // If FreeType will not start, all four faces stay null while the options are still valid.
        if (FT_Init_FreeType(&library) != 0) return;
        for (int i = 0; i < 4; ++i) {
            FT_Face face = nullptr;
            if (FT_New_Memory_Face(library, kFiles[i][0], FT_Long(kFiles[i][1] - kFiles[i][0]), 0,
                                   &face) != 0)
                continue;
            // Slot order is sans, bold, condensed, condensed bold, which is the index fontFace
            // computes.
            faces[i] = cairo_ft_font_face_create_for_ft_face(face, 0);
        }
    }
};

Faces& faces() {
    static Faces f;
    return f;
}

}  // namespace

cairo_font_face_t* fontFace(bool bold, bool condensed) {
    // For example, bold and condensed give 2 + 1 = 3, the condensed bold face.
    return faces().faces[(condensed ? 2 : 0) + (bold ? 1 : 0)];
}

const cairo_font_options_t* fontOptions() {
    return faces().options;
}

}  // namespace win32
