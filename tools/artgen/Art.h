// The art generator's parts: each draws a group of named images.
#pragma once

#include <cairo.h>

#include <map>
#include <string>
#include <vector>

namespace art {

struct Image {
    std::string name;  // the resource's file name
    std::vector<unsigned char> png;
};
using Images = std::vector<Image>;

// One row of resources/panels.txt.
struct PanelInfo {
    int width = 0;
    std::string subtitle;
};
using PanelTable = std::map<std::string, PanelInfo>;  // by class name

// Reads the panel table; false with a reason when the file cannot be read or a line is bad.
bool readPanelTable(const std::string& path, PanelTable& table, std::string& error);

// The shared control bitmaps and the jack bitmaps, at the sizes the modules expect.
void drawControls(Images& out);
// How far from its centre a knob drawn in a frame of that width reaches.
double knobReach(int frameWidth);
// The editor's own bitmaps: rows, bars, side columns, title, buttons, preset screen, MIDI plug.
void drawChrome(Images& out);
// The head of a MIDI cable's plug, centred at (cx, cy): the plugged MIDI jack and the plug
// image that follows a MIDI cable being dragged show the same head.
void midiPlugHead(cairo_t* cr, double cx, double cy);
// One panel per catalogue class: built modules from their construction, the others plain.
// False with a reason when a class has no width anywhere.
bool drawPanels(Images& out, const PanelTable& table, std::string& error);

}  // namespace art
