// The script control: state, settings, named items, event handlers, lifecycle.
#include "QZVSctScripter.h"

#include "moc_QZVSctScripter.cpp"
