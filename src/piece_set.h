#ifndef TESSARN_PIECE_SET_H
#define TESSARN_PIECE_SET_H

#include <memory>
#include <vector>

#include "piece.h"

// An owning collection of pieces, filled once at start-up and drawn from at
// random. The 4-cell and the 5-cell sets are this one implementation under
// two names; it is never used through a pointer to this class.
class piece_set {
public:
    piece_set();
    ~piece_set();
    piece_set(const piece_set &) = delete;
    piece_set &operator=(const piece_set &) = delete;

    // Takes ownership of p.
    void add_piece(piece *p);
    // One of the set's own pieces, chosen by one rand() draw; null, with no
    // draw, when the set is empty.
    piece *return_random() const;
    unsigned int how_many_pieces() const;
    // The piece added index-th, counting from 0; null past the end.
    piece *get_piece(unsigned int index) const;
    // Every piece back to the spawn position, keeping its orientation.
    void reset();
    // Frees every piece held.
    void clear();

private:
    std::vector<std::unique_ptr<piece>> collection;
};

#endif
