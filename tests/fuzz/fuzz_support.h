#ifndef TESSARN_FUZZ_SUPPORT_H
#define TESSARN_FUZZ_SUPPORT_H

#include <cstddef>
#include <cstdint>

// Moves the fuzzer, once, into a directory of its own, in memory where
// there is one: the game reads and writes files by bare names. The
// directory goes as the fuzzer ends.
void enter_scratch_dir();
// Makes the named file hold exactly the input.
void write_input_file(const char *name, const std::uint8_t *data, std::size_t size);

#endif
