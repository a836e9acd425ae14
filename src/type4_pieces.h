#ifndef TESSARN_TYPE4_PIECES_H
#define TESSARN_TYPE4_PIECES_H

#include "piece_set.h"

// The seven pieces of 4 cells, owned for the whole run.
class type4_pieces : public piece_set {
public:
    type4_pieces();
    ~type4_pieces();
};

#endif
