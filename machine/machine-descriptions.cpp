// Descriptions of the 386, amd64 and ARM processors, and the current selection.
//
// Register offsets are those of the Linux ptrace register areas
// (user_regs_struct on 386 and amd64, pt_regs on ARM), so a tool reading a
// live process finds each register where the list says.
#include <machine/machine.h>

#include <cstddef>
#include <cstring>

// Field order and widths are part of the interface.
static_assert(offsetof(Reglist, roffs) == sizeof(void *));
// With 8-byte pointers roffs, rflags and rformat sit at 8, 10 and 11, so roffs has two bytes and
// rflags one.
static_assert(offsetof(Reglist, rflags) == offsetof(Reglist, roffs) + 2);
static_assert(offsetof(Reglist, rformat) == offsetof(Reglist, rflags) + 1);
static_assert(offsetof(Mach, mtype) == sizeof(void *));
static_assert(offsetof(Mach, regsize) == offsetof(Mach, reglist) + sizeof(void *));
static_assert(offsetof(Mach, fpregsize) == offsetof(Mach, regsize) + 4);
static_assert(offsetof(Mach, pc) == offsetof(Mach, fpregsize) + 4);
// Three pointers lie between pc and sbreg: pc itself, sp and link.
static_assert(offsetof(Mach, sbreg) == offsetof(Mach, pc) + 3 * sizeof(void *));
static_assert(offsetof(Mach, sb) < offsetof(Mach, pgsize) && offsetof(Mach, pgsize) < offsetof(Mach, kbase));
// The 16 bytes hold kbase and ktmask at 8 bytes each, on 32-bit builds too, since amd64 addresses
// such as 0xFFFF800000000000 need the full width.
static_assert(offsetof(Mach, utop) == offsetof(Mach, kbase) + 16);
static_assert(offsetof(Mach, szdouble) == offsetof(Mach, pcquant) + 16);
static_assert(offsetof(Machdata, bpsize) == 4 && offsetof(Machdata, swab) == 8);
// Twelve pointer-sized slots start at swab; the records below name just the first three.
static_assert(offsetof(Machdata, instsize) == offsetof(Machdata, swab) + 12 * sizeof(void *));

namespace {

// Rebuilds a value from its bytes in memory, least significant first.
template <typename T> T from_little_endian(T v) {
  unsigned char b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));
  T r = 0;
  // Works from the highest address down, so the result doesn't depend on the host's byte order:
  // bytes 34 12 give 0x12, then 0x12 << 8 | 0x34 = 0x1234. The test reads k before decrementing
  // it, so index 0 is still visited and the unsigned counter ends the loop. The cast narrows the
  // int that a 16-bit shift is promoted to.
  for (std::size_t k = sizeof(T); k-- > 0;) r = static_cast<T>(r << 8 | b[k]);
  return r;
}

// Machdata stores plain function pointers, so each width needs a function of its own around the
// template. Both records below share them.
uint16_t leswab(uint16_t v) {
  return from_little_endian(v);
}
uint32_t leswal(uint32_t v) {
  return from_little_endian(v);
}
uint64_t leswav(uint64_t v) {
  return from_little_endian(v);
}

constexpr char kHex32 = 'X';
constexpr char kHex64 = 'Y';

// Seventeen 4-byte slots end at 64 + 4 = 68, the regsize of mi386. TRAP is the orig_eax slot. The
// row with a null name ends the list, which carries no count.
Reglist i386_regs[] = {
    {"BX", 0, RINT, kHex32},  {"CX", 4, RINT, kHex32},  {"DX", 8, RINT, kHex32},
    {"SI", 12, RINT, kHex32}, {"DI", 16, RINT, kHex32}, {"BP", 20, RINT, kHex32},
    {"AX", 24, RINT, kHex32}, {"DS", 28, RINT, kHex32}, {"ES", 32, RINT, kHex32},
    {"FS", 36, RINT, kHex32}, {"GS", 40, RINT, kHex32}, {"TRAP", 44, RINT, kHex32},
    {"PC", 48, RINT, kHex32}, {"CS", 52, RINT, kHex32}, {"FLAGS", 56, RINT, kHex32},
    {"SP", 60, RINT, kHex32}, {"SS", 64, RINT, kHex32}, {nullptr, 0, 0, 0},
};

// Segment registers take 8-byte slots as well, so 27 rows end at 208 + 8 = 216, the regsize of
// mamd64. TRAP is orig_rax.
Reglist amd64_regs[] = {
    {"R15", 0, RINT, kHex64},      {"R14", 8, RINT, kHex64},
    {"R13", 16, RINT, kHex64},     {"R12", 24, RINT, kHex64},
    {"BP", 32, RINT, kHex64},      {"BX", 40, RINT, kHex64},
    {"R11", 48, RINT, kHex64},     {"R10", 56, RINT, kHex64},
    {"R9", 64, RINT, kHex64},      {"R8", 72, RINT, kHex64},
    {"AX", 80, RINT, kHex64},      {"CX", 88, RINT, kHex64},
    {"DX", 96, RINT, kHex64},      {"SI", 104, RINT, kHex64},
    {"DI", 112, RINT, kHex64},     {"TRAP", 120, RINT, kHex64},
    {"PC", 128, RINT, kHex64},     {"CS", 136, RINT, kHex64},
    {"FLAGS", 144, RINT, kHex64},  {"SP", 152, RINT, kHex64},
    {"SS", 160, RINT, kHex64},     {"FSBASE", 168, RINT, kHex64},
    {"GSBASE", 176, RINT, kHex64}, {"DS", 184, RINT, kHex64},
    {"ES", 192, RINT, kHex64},     {"FS", 200, RINT, kHex64},
    {"GS", 208, RINT, kHex64},     {nullptr, 0, 0, 0},
};

// R13 and R15 appear as SP and PC, while R14 keeps its number, the name marm.link uses. The rows
// end at 68, but regsize is 72 because pt_regs closes with ORIG_r0, which has no row here.
Reglist arm_regs[] = {
    {"R0", 0, RINT, kHex32},   {"R1", 4, RINT, kHex32},    {"R2", 8, RINT, kHex32},
    {"R3", 12, RINT, kHex32},  {"R4", 16, RINT, kHex32},   {"R5", 20, RINT, kHex32},
    {"R6", 24, RINT, kHex32},  {"R7", 28, RINT, kHex32},   {"R8", 32, RINT, kHex32},
    {"R9", 36, RINT, kHex32},  {"R10", 40, RINT, kHex32},  {"R11", 44, RINT, kHex32},
    {"R12", 48, RINT, kHex32}, {"SP", 52, RINT, kHex32},   {"R14", 56, RINT, kHex32},
    {"PC", 60, RINT, kHex32},  {"CPSR", 64, RINT, kHex32}, {nullptr, 0, 0, 0},
};

} // namespace

extern "C" {

// The pc and sp texts must match row names in reglist. link is null because a call leaves its
// return address on the stack, not in a register. pcquant is 1 since instructions can start at any
// byte.
constinit Mach mi386 = {
    .name = "386",
    .mtype = MI386,
    .reglist = i386_regs,
    .regsize = 68,
    .fpregsize = 108, // FSAVE area
    .pc = "PC",
    .sp = "SP",
    .link = nullptr,
    .sbreg = "setSB",
    .sb = 0,
    .pgsize = 4096,
    .kbase = 0xC0000000,
    .ktmask = 0xFFFFF000,
    .utop = 0xC0000000,
    .pcquant = 1,
    .szaddr = 4,
    .szreg = 4,
    .szfloat = 4,
    .szdouble = 8,
};

// utop is one page below 2^47, the end of the lower canonical half, and kbase is where the upper
// half starts.
constinit Mach mamd64 = {
    .name = "amd64",
    .mtype = MAMD64,
    .reglist = amd64_regs,
    .regsize = 216,
    .fpregsize = 512, // FXSAVE area
    .pc = "PC",
    .sp = "SP",
    .link = nullptr,
    .sbreg = "setSB",
    .sb = 0,
    .pgsize = 4096,
    .kbase = 0xFFFF800000000000,
    .ktmask = 0xFFFFFFFFFFFFF000,
    .utop = 0x00007FFFFFFFF000,
    .pcquant = 1,
    .szaddr = 8,
    .szreg = 8,
    .szfloat = 4,
    .szdouble = 8,
};

// Here a call leaves its return address in R14, so link is set. fpregsize is 32 * 8 + 4 = 260, and
// utop lies 16 MB below kbase.
constinit Mach marm = {
    .name = "arm",
    .mtype = MARM,
    .reglist = arm_regs,
    .regsize = 72,
    .fpregsize = 260, // VFP: 32 double registers and FPSCR
    .pc = "PC",
    .sp = "SP",
    .link = "R14",
    .sbreg = "setR12",
    .sb = 0,
    .pgsize = 4096,
    .kbase = 0xC0000000,
    .ktmask = 0xFFFFF000,
    .utop = 0xBF000000,
    .pcquant = 4,
    .szaddr = 4,
    .szreg = 4,
    .szfloat = 4,
    .szdouble = 8,
};

// INT 3.
constinit Machdata i386mach = {
    .bpinst = {0xCC, 0, 0, 0},
    .bpsize = 1,
    .swab = leswab,
    .swal = leswal,
    .swav = leswav,
};

// The permanently undefined instruction that Linux treats as a breakpoint on ARM.
constinit Machdata armmach = {
    .bpinst = {0xF0, 0x01, 0xF0, 0xE7},
    .bpsize = 4,
    .swab = leswab,
    .swal = leswal,
    .swav = leswav,
};

// Null until a selection is made, so select before reading through either pointer. machbyname sets
// all three variables, or none for an unknown name; machbytype sets asstype and machdata but
// leaves mach as it was.
constinit Mach *mach = nullptr;
constinit Machdata *machdata = nullptr;
constinit int asstype = ANONE;

} // extern "C"
