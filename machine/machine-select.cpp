// The processor table and selection by name or object-file type code.
#include <machine/machine.h>

#include <cstddef>
#include <cstring>

// The row layout is part of the interface: a pointer, two 16-bit codes, a
// 32-bit code, then two pointers, with no padding on any target.
static_assert(offsetof(Machtab, type) == sizeof(void *));
static_assert(offsetof(Machtab, boottype) == offsetof(Machtab, type) + 2);
static_assert(offsetof(Machtab, asstype) == offsetof(Machtab, type) + 4);
static_assert(offsetof(Machtab, mach) == offsetof(Machtab, type) + 8);
static_assert(offsetof(Machtab, machdata) == offsetof(Machtab, mach) + sizeof(void *));
static_assert(sizeof(Machtab) == offsetof(Machtab, machdata) + sizeof(void *));

// Declared with C linkage in the header.
constinit Machtab machines[] = {
    {"386", FI386, FI386B, AI386, &mi386, &i386mach},
    {"amd64", FAMD64, FAMD64B, AAMD64, &mamd64, &i386mach},
    {"arm", FARM, FARMB, AARM, &marm, &armmach},
    {nullptr, 0, 0, 0, nullptr, nullptr},
};

namespace {

void select(const Machtab &row) {
  asstype = row.asstype;
  machdata = row.machdata;
  mach = row.mach;
}

} // namespace

extern "C" int machbyname(const char *name) {
  if (name == nullptr) {
    // The default processor, written directly rather than looked up.
    asstype = AAMD64;
    machdata = &i386mach;
    mach = &mamd64;
    return 1;
  }
  for (const Machtab *row = machines; row->name != nullptr; row++) {
    if (std::strcmp(name, row->name) == 0) {
      select(*row);
      return 1;
    }
  }
  return 0;
}

extern "C" void machbytype(int type) {
  for (const Machtab *row = machines; row->name != nullptr; row++) {
    if (row->type == type || row->boottype == type) {
      asstype = row->asstype;
      machdata = row->machdata;
      return;
    }
  }
}
