/*
 * Gives the tone changer's row cell a class entry so its image and title outlets can be connected
 * by name.
 */
#include "views/ToneChangerTableViewCell.h"

// The class entry names UITableViewCell as the parent, and its setup lambda adds the two outlets
// declared in the header.
KB_DEFINE_CLASS(ToneChangerTableViewCell, UITableViewCell, [](ClassInfo& c) { registerOutlets(c); })
