/*
 * Gives type5_pieces a defaulted constructor and destructor, defined out of line.
 */
#include "type5_pieces.h"

type5_pieces::type5_pieces() = default;

type5_pieces::~type5_pieces() = default;
