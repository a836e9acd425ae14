#include "main.h"

int main(int, char **) {
    return run_program();
}
END_OF_MAIN()
