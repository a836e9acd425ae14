#ifndef TESSARN_TYPE5_PIECES_H
#define TESSARN_TYPE5_PIECES_H

#include "piece_set.h"

// The seventeen pieces of 5 cells, owned for the whole run.
class type5_pieces : public piece_set {
public:
    type5_pieces();
    ~type5_pieces();
};

#endif
