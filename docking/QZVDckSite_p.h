// Internals of the docking model shared by its sources; included by nobody else.
//
// The helpers that lay a site out and read layout documents work on the model's private state.
// They are members of one struct that the model's classes befriend, so the public header names
// one friend for all of them instead of listing each helper in every class.
#pragma once

#include "QZVDckSite.h"

namespace qzv {

struct TQZVDockInternals {
    struct ZoneLayout;   // QZVDckSite_Layout.cpp: bounds of zones and panels
    struct LayoutReader; // QZVDckSite_Xml.cpp: "site" elements into sites
};

using ZoneLayout = TQZVDockInternals::ZoneLayout;
using LayoutReader = TQZVDockInternals::LayoutReader;

} // namespace qzv
