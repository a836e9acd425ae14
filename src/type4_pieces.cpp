/*
 * Gives type4_pieces a defaulted constructor and destructor, defined out of line.
 */
#include "type4_pieces.h"

type4_pieces::type4_pieces() = default;

type4_pieces::~type4_pieces() = default;
