#include "piece_set.h"

#include <cstdlib>

piece_set::piece_set() = default;

piece_set::~piece_set() {
    clear();
}

void piece_set::add_piece(piece *const p) {
    collection.emplace_back(p);
}

// The plain remainder, bias towards the first entries and all: the order of
// the catalogue fixes which piece each number yields.
piece *piece_set::return_random() const {
    if (collection.empty())
        return nullptr;
    const unsigned int r = static_cast<unsigned int>(std::rand());
    return collection[r % collection.size()].get();
}

unsigned int piece_set::how_many_pieces() const {
    return static_cast<unsigned int>(collection.size());
}

piece *piece_set::get_piece(const unsigned int index) const {
    return index < collection.size() ? collection[index].get() : nullptr;
}

void piece_set::reset() {
    for (const std::unique_ptr<piece> &p : collection)
        if (p)
            p->reset();
}

void piece_set::clear() {
    collection.clear();
}
