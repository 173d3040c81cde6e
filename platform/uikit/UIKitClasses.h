#pragma once

#include "platform/runtime/NSObject.h"

// Registers every class of the view system with the runtime's class registry, so that nibs can
// create them by name. Safe to call more than once.
void registerUIKitClasses();

// The class table of an existing class, open for additions: how an extension of a platform
// class (UIView, UIButton, ...) adds nib properties of its own. Call at start-up on the main
// thread, before any nib is loaded.
ClassInfo& extendClass(const ClassInfo& info);
