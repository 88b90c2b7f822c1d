// Format demonstration: exercises the format engine with a fixed sequence of
// 33 lines on standard output.
#include <portlib/portlib.h>

// Prints one line for each conversion under test, to be compared by eye or against saved output;
// nothing is computed or checked, and the status is 0 even if a print fails.
extern "C" int zkmain(int, char **) {
  // Installs the %q verb, so it has to come before the line that prints with it.
  quotefmtinstall();
  print("hello world\n");
  print("x: %x\n", static_cast<int>(0x87654321));
  print("u: %u\n", static_cast<int>(0x87654321));
  // The top bit is set, so as an int this is negative: -2023406815.
  print("d: %d\n", static_cast<int>(0x87654321));
  print("s: %s\n", "hi there");
  print("q: %q\n", "hi i'm here");
  print("c: %c\n", 33);
  print("g: %g %g %g\n", 3.14159, 3.14159e10, 3.14159e-10);
  print("e: %e %e %e\n", 3.14159, 3.14159e10, 3.14159e-10);
  print("f: %f %f %f\n", 3.14159, 3.14159e10, 3.14159e-10);
  print("smiley: %C\n", static_cast<Rune>(0x263A));
  // 2e25 has no exact double; 18 digits expose the rounding that plain %g hides.
  print("%g %.18g\n", 2e25, 2e25);
  print("%2.18g\n", 1.0);
  print("%2.18f\n", 1.0);
  print("%f\n", 0.785398175);
  print("%d\n", 23);
  print("%i\n", 23);
  print("%0.10d\n", 12345);
  // Arguments are picked by position: 111 000222 333 444.
  print("%3$d %4$06d %2$d %1$d\n", 444, 333, 111, 222);
  print("%3$d %4$06d %2$d %1$d\n", 444, 333, 111, 222);
  // *5$ takes the width from the fifth argument, so 222 is padded to 20 columns.
  print("%3$d %4$*5$06d %2$d %1$d\n", 444, 333, 111, 222, 20);
  print("%3$hd %4$*5$06d %2$d %1$d\n", 444, 333, 111, 222, 20);
  print("%3$lld %4$*5$06d %2$d %1$d\n", 444, 333, static_cast<vlong>(111), 222, 20);
  print("%'d %'d %'d\n", 1, 2222, 33333333);
  print("%'019d\n", 0);
  print("%08d %08d %08d\n", 1, 2222, 33333333);
  print("%'08d %'08d %'08d\n", 1, 2222, 33333333);
  print("%'x %'X %'b\n", 0x11111111, static_cast<int>(0xABCD1234), 12345);
  // Varargs are not converted to match %lld, so even 1 needs the cast.
  print("%'lld %'lld %'lld\n", static_cast<vlong>(1), static_cast<vlong>(222222222),
        static_cast<vlong>(3333333333333));
  print("%019lld %019lld %019lld\n", static_cast<vlong>(1), static_cast<vlong>(222222222),
        static_cast<vlong>(3333333333333));
  print("%'019lld %'019lld %'019lld\n", static_cast<vlong>(1), static_cast<vlong>(222222222),
        static_cast<vlong>(3333333333333));
  // Five groups of three with four separators fill 19 columns; 20 leaves one over.
  print("%'020lld %'020lld %'020lld\n", static_cast<vlong>(1), static_cast<vlong>(222222222),
        static_cast<vlong>(3333333333333));
  print("%'llx %'llX %'llb\n", static_cast<vlong>(0x111111111111), static_cast<vlong>(0xABCD12345678),
        static_cast<vlong>(0x6B23549));
  return 0;
}
