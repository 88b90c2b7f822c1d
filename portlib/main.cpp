// The process entry point of programs built on the library: runs the
// program's zkmain, then ends through exits("main"). Alone in its object
// module, so a program that defines its own main never pulls it in.
#include <portlib/portlib.h>

int main(int argc, char **argv) {
  zkmain(argc, argv);
  exits("main");
}
