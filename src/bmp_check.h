#ifndef TESSARN_BMP_CHECK_H
#define TESSARN_BMP_CHECK_H

// Whether the library can load the BMP file without harm. The library
// believes what a file says: a header with sizes out of range crashes it or
// keeps it reading for minutes, and a run-length stream that runs past the
// picture's edge makes it write outside the bitmap it made. Such files are
// refused; every well-formed one, in any of the forms the library reads, is
// taken, as long as it is at most 2048 pixels a side.
bool is_safe_bmp(const char *file);

#endif
