// The whole view toolkit in one include.
#pragma once

#include "platform/gui/cbase.h"
#include "platform/gui/cbitmap.h"
#include "platform/gui/ccontrol.h"
#include "platform/gui/ccontrols.h"
#include "platform/gui/cdrawcontext.h"
#include "platform/gui/cframe.h"
#include "platform/gui/cmenupopup.h"
#include "platform/gui/coptionmenu.h"
#include "platform/gui/cscrollbar.h"
#include "platform/gui/ctextedit.h"
#include "platform/gui/cview.h"
