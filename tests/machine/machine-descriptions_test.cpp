// Processor descriptions: register names the tools look up, byte order.
#include <machine/machine.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Checks the processor descriptions against themselves: the names given for pc, sp and link must
// occur in the register list, which ends at a null name, and each register must lie aligned within
// the regsize bytes of the save area.
bool has_register(const Mach &m, const char *name) {
  for (const Reglist *r = m.reglist; r->rname != nullptr; r++) {
    if (std::strcmp(r->rname, name) == 0) return r->roffs + m.szreg <= m.regsize;
  }
  return false;
}

TEST(MachineDescriptions, NamedRegistersAreInTheSaveArea) {
  for (const Mach *m : {&mi386, &mamd64, &marm}) {
    EXPECT_TRUE(has_register(*m, m->pc)) << m->name;
    EXPECT_TRUE(has_register(*m, m->sp)) << m->name;
    if (m->link) {
      EXPECT_TRUE(has_register(*m, m->link)) << m->name;
    }
    for (const Reglist *r = m->reglist; r->rname != nullptr; r++) {
      EXPECT_EQ(r->roffs % m->szreg, 0) << m->name << " " << r->rname;
      EXPECT_LE(r->roffs + m->szreg, m->regsize) << m->name << " " << r->rname;
    }
  }
}

TEST(MachineDescriptions, SwapOperationsReadLittleEndianMemory) {
  // Lowest byte first: on a little-endian host h is already 0x0708, so swab must return it
  // unchanged.
  const unsigned char bytes[8] = {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01};
  uint16_t h;
  uint32_t l;
  uint64_t v;
  std::memcpy(&h, bytes, sizeof h);
  std::memcpy(&l, bytes, sizeof l);
  std::memcpy(&v, bytes, sizeof v);
  for (const Machdata *md : {&i386mach, &armmach}) {
    EXPECT_EQ(md->swab(h), 0x0708);
    EXPECT_EQ(md->swal(l), 0x05060708u);
    EXPECT_EQ(md->swav(v), 0x0102030405060708u);
  }
}

} // namespace
