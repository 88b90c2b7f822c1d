// Processor descriptions: register names the tools look up, byte order.
#include <machine/machine.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <sys/user.h>
#include <unistd.h>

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

// The values docs/machine.md gives for each processor.
TEST(MachineDescriptions, HoldTheDocumentedValues) {
  struct Row {
    const Mach *m;
    const Machdata *md;
    int regsize, fpregsize;
    const char *link, *sbreg;
    uint64_t kbase, utop;
    int pcquant, szaddr, szreg;
    std::string bp;
  } const rows[] = {
      {&mi386, &i386mach, 68, 108, nullptr, "setSB", 0xC0000000, 0xC0000000, 1, 4, 4, "\xCC"},
      {&mamd64, &i386mach, 216, 512, nullptr, "setSB", 0xFFFF800000000000, 0x00007FFFFFFFF000, 1, 8, 8, "\xCC"},
      {&marm, &armmach, 72, 260, "R14", "setR12", 0xC0000000, 0xBF000000, 4, 4, 4, "\xF0\x01\xF0\xE7"},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.m->name);
    EXPECT_EQ(r.m->regsize, r.regsize);
    EXPECT_EQ(r.m->fpregsize, r.fpregsize);
    EXPECT_STREQ(r.m->link, r.link);
    EXPECT_STREQ(r.m->sbreg, r.sbreg);
    EXPECT_EQ(r.m->kbase, r.kbase);
    EXPECT_EQ(r.m->utop, r.utop);
    EXPECT_EQ(r.m->pcquant, r.pcquant);
    EXPECT_EQ(r.m->szaddr, r.szaddr);
    EXPECT_EQ(r.m->szreg, r.szreg);
    // C's float and double, and Linux's page, on all three.
    EXPECT_EQ(r.m->szfloat, 4);
    EXPECT_EQ(r.m->szdouble, 8);
    EXPECT_EQ(r.m->pgsize, 4096);
    EXPECT_EQ(r.md->bpsize, static_cast<int>(r.bp.size()));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(r.md->bpinst), r.bp.size()), r.bp);
    for (std::size_t i = r.bp.size(); i < sizeof r.md->bpinst; i++) EXPECT_EQ(r.md->bpinst[i], 0) << i;
  }
}

int offset_of(const Mach &m, const char *name) {
  for (const Reglist *r = m.reglist; r->rname != nullptr; r++)
    if (std::strcmp(r->rname, name) == 0) return r->roffs;
  return -1;
}

// The processor this test runs on: its register list must put each register
// where Linux's ptrace register area has it, so that a tool reading a live
// process finds it there.
TEST(MachineDescriptions, TheHostsRegistersSitWhereLinuxKeepsThem) {
  struct Reg {
    const char *name;
    std::size_t offset;
  };
#define REG(name, field) {name, offsetof(struct user_regs_struct, field)}
#if defined(__x86_64__)
  const Mach &m = mamd64;
  const Reg regs[] = {REG("R15", r15), REG("R14", r14),   REG("R13", r13),     REG("R12", r12),
                      REG("BP", rbp),  REG("BX", rbx),    REG("R11", r11),     REG("R10", r10),
                      REG("R9", r9),   REG("R8", r8),     REG("AX", rax),      REG("CX", rcx),
                      REG("DX", rdx),  REG("SI", rsi),    REG("DI", rdi),      REG("TRAP", orig_rax),
                      REG("PC", rip),  REG("CS", cs),     REG("FLAGS", eflags), REG("SP", rsp),
                      REG("SS", ss),   REG("FSBASE", fs_base), REG("GSBASE", gs_base), REG("DS", ds),
                      REG("ES", es),   REG("FS", fs),     REG("GS", gs)};
  EXPECT_EQ(m.regsize, static_cast<int>(sizeof(struct user_regs_struct)));
  EXPECT_EQ(m.fpregsize, static_cast<int>(sizeof(struct user_fpregs_struct)));
#elif defined(__i386__)
  const Mach &m = mi386;
  const Reg regs[] = {REG("BX", ebx), REG("CX", ecx),  REG("DX", edx),      REG("SI", esi),
                      REG("DI", edi), REG("BP", ebp),  REG("AX", eax),      REG("DS", xds),
                      REG("ES", xes), REG("FS", xfs),  REG("GS", xgs),      REG("TRAP", orig_eax),
                      REG("PC", eip), REG("CS", xcs),  REG("FLAGS", eflags), REG("SP", esp),
                      REG("SS", xss)};
  EXPECT_EQ(m.regsize, static_cast<int>(sizeof(struct user_regs_struct)));
  EXPECT_EQ(m.fpregsize, static_cast<int>(sizeof(struct user_fpregs_struct)));
#elif defined(__arm__)
  // uregs: R0 to R15, then CPSR.
  const Mach &m = marm;
  const Reg regs[] = {{"R0", 0},   {"R1", 4},   {"R2", 8},   {"R3", 12},  {"R4", 16},  {"R5", 20},
                      {"R6", 24},  {"R7", 28},  {"R8", 32},  {"R9", 36},  {"R10", 40}, {"R11", 44},
                      {"R12", 48}, {"SP", 52},  {"R14", 56}, {"PC", 60},  {"CPSR", 64}};
  EXPECT_EQ(m.regsize, static_cast<int>(sizeof(struct user_regs)));
#endif
#undef REG
  int listed = 0;
  for (const Reglist *r = m.reglist; r->rname != nullptr; r++) listed++;
  EXPECT_EQ(listed, static_cast<int>(std::size(regs)));
  for (const auto &r : regs) EXPECT_EQ(offset_of(m, r.name), static_cast<int>(r.offset)) << r.name;
  EXPECT_EQ(m.szaddr, static_cast<int>(sizeof(void *)));
  EXPECT_EQ(m.szreg, static_cast<int>(sizeof(long)));
  EXPECT_EQ(m.pgsize, sysconf(_SC_PAGESIZE));
}

} // namespace
