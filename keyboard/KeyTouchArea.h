#pragma once

// The associated-value key under which a key button stores how far its touch area reaches
// beyond its bounds. The key row builder sets it; the views' button hit testing reads it.
const void* keyTouchAreaMarginKey();
