// The bitmaps our art generator draws at build time, embedded in the plug-in library.
#pragma once

// Hands the table of embedded images to the view toolkit (by file name). Cheap and idempotent:
// nothing is decoded here.
void InstallEmbeddedResources();
// Only the shared control bitmaps (knobs, switches, jacks, lights, buttons, digits, screws):
// what a module library's own copy of the toolkit needs.
void InstallControlResources();
