#pragma once

// Registers the emoji view (and the view system's classes beneath it) with the runtime's class
// registry, so that nibs can make it by name. Safe to call more than once.
void registerEmojiClasses();
