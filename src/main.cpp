// The quendrix executable: the program on the real backend.
#include "program.h"

int main(int argc, char** argv) {
  return QuendrixMain(argc, argv);
}
