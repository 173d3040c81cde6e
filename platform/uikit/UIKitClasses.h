#pragma once

// Registers every class of the view system with the runtime's class registry, so that nibs can
// create them by name. Safe to call more than once.
void registerUIKitClasses();
