/*
 * Defines the cell's class entry with UICollectionViewCell as its parent and registers its
 * outlets.
 */
#include "views/AccessoryCollectionViewCell.h"

KB_DEFINE_CLASS(AccessoryCollectionViewCell, UICollectionViewCell,
                [](ClassInfo& c) { registerOutlets(c); })
