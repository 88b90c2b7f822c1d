// Processor selection: the table's rows and the rules of machbyname and machbytype.
#include <machine/machine.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Checks the processor table, then how machbyname and machbytype change the three globals asstype,
// machdata and mach. A Selection is a snapshot of all three, compared by value and by address, so
// one comparison shows both a wrong write and an unwanted one. Each case first puts the globals
// into a known state, because they keep their values from one case to the next.
struct Selection {
  int asstype;
  Machdata *machdata;
  Mach *mach;
  bool operator==(const Selection &) const = default;
};

Selection current() {
  return {asstype, machdata, mach};
}

// Writes the globals directly, so it can also set up combinations that the selection functions do
// not produce.
void set_current(const Selection &s) {
  asstype = s.asstype;
  machdata = s.machdata;
  mach = s.mach;
}

// A combination no selection produces, so any write shows.
const Selection kUntouched = {99, &armmach, &mi386};

std::string describe(const Selection &s) {
  return "asstype " + std::to_string(s.asstype) + ", machdata " +
         (s.machdata == &i386mach  ? "i386mach"
          : s.machdata == &armmach ? "armmach"
                                   : "other") +
         ", mach " + (s.mach && s.mach->name ? s.mach->name : "?");
}

TEST(MachineSelect, TableListsThreeProcessorsThenAnEmptyRow) {
  struct Row {
    const char *name;
    int type, boottype, asstype;
    Mach *mach;
    Machdata *machdata;
  };
  // The codes are plain numbers, so changing a constant that the table uses fails here. The order
  // of the rows counts too, as they are compared by index.
  const Row rows[] = {
      {"386", 8, 9, 6, &mi386, &i386mach},
      {"amd64", 24, 25, 14, &mamd64, &i386mach},
      {"arm", 15, 16, 10, &marm, &armmach},
  };
  for (int k = 0; k < 3; k++) {
    const Machtab &t = machines[k];
    const Row &r = rows[k];
    // A null name marks the end of the table, so stop here if it comes too early.
    ASSERT_NE(t.name, nullptr) << k;
    EXPECT_STREQ(t.name, r.name);
    EXPECT_EQ(t.type, r.type) << r.name;
    EXPECT_EQ(t.boottype, r.boottype) << r.name;
    EXPECT_EQ(t.asstype, r.asstype) << r.name;
    EXPECT_EQ(t.mach, r.mach) << r.name;
    EXPECT_EQ(t.machdata, r.machdata) << r.name;
  }
  const Machtab end = machines[3];
  EXPECT_EQ(end.name, nullptr);
  // The OR of the three is 0 only if each of them is 0.
  EXPECT_EQ(end.type | end.boottype | end.asstype, 0);
  EXPECT_EQ(end.mach, nullptr);
  EXPECT_EQ(end.machdata, nullptr);
}

TEST(MachineSelect, ByName) {
  struct Case {
    const char *name;
    int result;
    Selection after;
  };
  // Also the result for a null name, which selects amd64 and returns 1, whereas an empty name
  // matches nothing and returns 0.
  const Selection amd64 = {AAMD64, &i386mach, &mamd64};
  const Case cases[] = {
      {nullptr, 1, amd64},
      {"amd64", 1, amd64},
      {"386", 1, {AI386, &i386mach, &mi386}},
      {"arm", 1, {AARM, &armmach, &marm}},
      {"AMD64", 0, kUntouched},
      {"Arm", 0, kUntouched},
      {"", 0, kUntouched},
      {"amd", 0, kUntouched},
      {"amd64 ", 0, kUntouched},
      {"i386", 0, kUntouched},
      {"mips", 0, kUntouched},
  };
  for (const auto &c : cases) {
    const char *label = c.name ? c.name : "(null)";
    // Without this reset, a failed lookup would be compared with what the previous case selected.
    set_current(kUntouched);
    EXPECT_EQ(machbyname(c.name), c.result) << label;
    EXPECT_EQ(current(), c.after) << label << ": " << describe(current());
  }
}

TEST(MachineSelect, ByTypeLeavesMachAlone) {
  struct Case {
    const char *before; // processor selected first; null: an unmistakable state
    int type;
    Selection after;
  };
  // The expected mach is the one from before the call. After "arm", FAMD64 changes asstype to
  // AAMD64 and machdata to i386mach but leaves mach at &marm; with a null before, &mi386 comes
  // from kUntouched.
  const Case cases[] = {
      {nullptr, FI386, {AI386, &i386mach, &mi386}},
      {nullptr, FI386B, {AI386, &i386mach, &mi386}},
      {"arm", FI386B, {AI386, &i386mach, &marm}},
      {"arm", FAMD64, {AAMD64, &i386mach, &marm}},
      {"386", FAMD64B, {AAMD64, &i386mach, &mi386}},
      {"amd64", FARM, {AARM, &armmach, &mamd64}},
      {"amd64", FARMB, {AARM, &armmach, &mamd64}},
      // Codes of no row, including the end row's zeros and values that only
      // match a row when cut to 16 bits.
      {nullptr, FNONE, kUntouched},
      {nullptr, FMIPS, kUntouched},
      {nullptr, FWINPE, kUntouched},
      {nullptr, -1, kUntouched},
      {nullptr, 0x10000 + FI386, kUntouched},
      {nullptr, -0x10000 + FARM, kUntouched},
  };
  for (const auto &c : cases) {
    set_current(kUntouched);
    if (c.before) {
      ASSERT_EQ(machbyname(c.before), 1);
    }
    machbytype(c.type);
    EXPECT_EQ(current(), c.after) << (c.before ? c.before : "-") << " then type " << c.type << ": "
                                  << describe(current());
  }
}

} // namespace
