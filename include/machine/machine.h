/* Processor descriptions for object-code tools and the selection of the current one. */
#ifndef ZK_MACHINE_MACHINE_H
#define ZK_MACHINE_MACHINE_H

#include <stdint.h>

/* Object-file type codes. */
enum {
  FNONE = 0,
  FMIPS = 1,
  FMIPSB = 2,
  FSPARC = 3,
  FSPARCB = 4,
  F68020 = 5,
  F68020B = 6,
  FNEXTB = 7,
  FI386 = 8,
  FI386B = 9,
  FI960 = 10,
  FI960B = 11,
  F3210 = 12,
  FMIPS2BE = 13,
  F29000 = 14,
  FARM = 15,
  FARMB = 16,
  FPOWER = 17,
  FPOWERB = 18,
  FMIPS2LE = 19,
  FALPHA = 20,
  FALPHAB = 21,
  FMIPSLE = 22,
  FSPARC64 = 23,
  FAMD64 = 24,
  FAMD64B = 25,
  FPOWER64 = 26,
  FPOWER64B = 27,
  FWINPE = 28,
};

/* Assembler type codes. */
enum {
  ANONE = 0,
  AMIPS = 1,
  AMIPSCO = 2,
  ASPARC = 3,
  ASUNSPARC = 4,
  A68020 = 5,
  AI386 = 6,
  AI8086 = 7,
  AI960 = 8,
  A29000 = 9,
  AARM = 10,
  APOWER = 11,
  AALPHA = 12,
  ASPARC64 = 13,
  AAMD64 = 14,
  APOWER64 = 15,
};

/* Processor codes (Mach.mtype). */
enum {
  MMIPS = 0,
  MSPARC = 1,
  M68020 = 2,
  MI386 = 3,
  MI960 = 4,
  M3210 = 5,
  MMIPS2 = 6,
  NMIPS2 = 7,
  M29000 = 8,
  MARM = 9,
  MPOWER = 10,
  MALPHA = 11,
  NMIPS = 12,
  MSPARC64 = 13,
  MAMD64 = 14,
  MPOWER64 = 15,
};

/* Reglist.rflags bits. */
enum {
  RINT = 0,      /* integer register */
  RFLT = 1 << 0, /* floating-point register */
  RRDONLY = 1 << 1,
};

#ifdef __cplusplus
extern "C" {
#endif
/* What the shared object exports: the library is built with hidden visibility. */
#if defined(__GNUC__)
#pragma GCC visibility push(default)
#endif

/* One register of a processor; a row with a null rname ends the list. */
typedef struct Reglist {
  const char *rname;
  uint16_t roffs; /* byte offset in the register save area */
  char rflags;    /* RINT, RFLT, RRDONLY */
  char rformat;   /* 'X' 32-bit hex, 'Y' 64-bit hex, 'F' floating point */
} Reglist;

/* The shape of a processor. */
typedef struct Mach {
  const char *name;
  int mtype; /* M... */
  Reglist *reglist;
  int32_t regsize;   /* bytes of the integer register save area */
  int32_t fpregsize; /* bytes of the floating-point save area */
  const char *pc;    /* names of the program counter, stack pointer and link registers */
  const char *sp;
  const char *link;  /* null when calls keep the return address on the stack */
  const char *sbreg; /* symbol that holds the static base */
  uint64_t sb;       /* static base */
  int pgsize;
  uint64_t kbase;  /* kernel text base */
  uint64_t ktmask; /* mask of a kernel text address */
  uint64_t utop;   /* end of user space */
  int pcquant;     /* instruction alignment */
  int szaddr;
  int szreg;
  int szfloat;
  int szdouble;
} Mach;

/* Records of the tools that walk a process image; only pointers to them are passed here. */
typedef struct Map Map;
typedef struct Symbol Symbol;

/* Reads the named register of the process behind the map. */
typedef uint64_t (*Rgetter)(Map *map, const char *reg);
/* Called by a stack trace once per frame. */
typedef void (*Tracer)(Map *map, uint64_t pc, uint64_t sp, Symbol *fn);

/* Machine-dependent operations; a null operation is not offered for that processor. */
typedef struct Machdata {
  unsigned char bpinst[4]; /* breakpoint instruction, as its bytes lie in memory */
  int16_t bpsize;          /* bytes of bpinst that are used */
  /* Value of the given size stored in the processor's byte order, read back in the host's. */
  uint16_t (*swab)(uint16_t);
  uint32_t (*swal)(uint32_t);
  uint64_t (*swav)(uint64_t);
  int (*ctrace)(Map *map, uint64_t pc, uint64_t sp, uint64_t link, Tracer trace);
  uint64_t (*findframe)(Map *map, uint64_t addr, uint64_t pc, uint64_t sp, uint64_t link);
  char *(*excep)(Map *map, Rgetter getreg);
  int (*bpfix)(uint64_t addr, unsigned char *save, unsigned char *bp);
  int (*sftos)(char *buf, int n, void *fp);
  int (*dftos)(char *buf, int n, void *fp);
  int (*foll)(Map *map, uint64_t pc, Rgetter getreg, uint64_t *next);
  int (*das)(Map *map, uint64_t pc, char modifier, char *buf, int n);
  int (*hexinst)(Map *map, uint64_t pc, char *buf, int n);
  int (*instsize)(Map *map, uint64_t pc);
} Machdata;

/* One row of the processor table. */
typedef struct Machtab {
  const char *name; /* null in the row that ends the table */
  int16_t type;     /* object-file type code */
  int16_t boottype; /* the boot image's object-file type code */
  int32_t asstype;  /* assembler type code */
  Mach *mach;
  Machdata *machdata;
} Machtab;

/* The supported processors, ended by an all-zero row. */
extern Machtab machines[];

/* The processor being worked for. */
extern Mach *mach;
extern Machdata *machdata;
extern int asstype;

extern Mach mi386;
extern Mach mamd64;
extern Mach marm;
extern Machdata i386mach; /* shared by 386 and amd64 */
extern Machdata armmach;

/*
 * Selects the processor of that name (exact, case-sensitive) and returns 1,
 * or returns 0 and changes nothing. A null name selects amd64.
 */
int machbyname(const char *name);
/* Sets asstype and machdata from the row with that type or boot type; mach is left alone. */
void machbytype(int type);

#if defined(__GNUC__)
#pragma GCC visibility pop
#endif
#ifdef __cplusplus
}
#endif

#endif
