#include "main.h"

int main(int, char**) { return EXIT_NOT_UPDATED; }
