// Selects processors through zk's machine library. It throws and reads
// typeid: zk's own -fno-exceptions and -fno-rtti must not reach it.
#include <machine/machine.h>

#include <cstdio>
#include <stdexcept>
#include <typeinfo>

static void select(const char *name) {
  if (machbyname(name) != 1) throw std::invalid_argument(name);
}

int main() {
  try {
    select("arm");
    select("mips");
  } catch (const std::exception &e) {
    std::printf("%s %s %d\n", machines[0].name, e.what(), typeid(e) == typeid(std::invalid_argument));
  }
  return mach == &marm ? 0 : 1;
}
