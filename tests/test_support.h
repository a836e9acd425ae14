#ifndef TESSARN_TEST_SUPPORT_H
#define TESSARN_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "game_test_access.h"
#include "main.h"

// A piece from a picture of its grid: rows top first, '#' a filled spot.
piece piece_from(std::initializer_list<const char *> rows, int colour = 4);
// The filled spots of a piece as a picture, rows top first.
std::vector<std::string> picture_of(const piece &p);

// Paints rows of the well (columns 2 to 11), top_row first: '#' a landed
// cell of the given colour, '.' an empty one.
void paint_well(board &b, int top_row, std::initializer_list<const char *> rows, int colour = 4);
// A row of the well as a picture.
std::string well_row(const board &b, int row);
// Every cell, column by column.
std::vector<std::vector<int>> cells_of(const board &b);

// The absolute path of a file made by the art tool.
std::string data_file(const char *name);
// Loads the tiles, logo and palette the art tool made into the globals,
// once per test program.
void load_test_sprites();

// True when every pixel from (x0, y0) to (x1, y1), inclusive, has the colour.
bool region_is(BITMAP *bmp, int x0, int y0, int x1, int y1, int colour);
// True when the text colour at (x, y) is exactly the given text in the
// built-in font: its letter pixels and nothing else of the text colour.
bool shows_text(BITMAP *bmp, int x, int y, const char *text);

// Runs each test in a fresh, empty working directory.
class in_temp_dir : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string dir;

private:
    std::string previous;
};

// The bytes of a BMP file with a Windows header, its pixels all index 0;
// pixel_bytes < 0 gives the whole pixel data its header asks for.
std::string bmp_file(int width, int height, int bits = 8, long pixel_bytes = -1);
// The same with the pixel data given, compressed as the header says
// (1: run-length in bytes, 2: run-length in four-bit pixels).
std::string bmp_file_of(int width, int height, int bits, int compression, const std::string &pixels);

// How a line of a text file ends on disk where the game runs.
#ifdef _WIN32
constexpr const char *text_line_end = "\r\n";
#else
constexpr const char *text_line_end = "\n";
#endif

// A line as the game writes it to a text file.
std::string as_written(const std::string &line);

std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &content);
bool file_exists(const std::string &path);

// Replaces the record "hs.txt" with the text, as a save that has just read
// it: true once it is saved.
bool replace_record(const std::string &text);

// A fresh game of the given type, its sets filled from the catalogue.
void start_game(game &gm, int type, unsigned int seed = 1);

#endif
