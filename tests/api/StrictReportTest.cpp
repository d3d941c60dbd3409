/*
 * Pins the exact wording of the lines qev::StrictProblemLines makes from a device path text.
 * Tables pair a text with its complete list of lines and the whole lists are compared, so an
 * extra, missing or reordered line fails as much as a changed word. Places in the lines count
 * characters from 1. The last test builds long texts from one repeated node and uses the step
 * counter to bound the work.
 */
#include "api/StrictReport.h"

#include <gtest/gtest.h>

namespace {

// An empty Lines says the text must pass. SingleNode has the text read as one node, where a "/"
// after the node is left-over text and not a separator.
struct ReportCase {
  std::u16string Text;
  bool SingleNode;
  std::vector<std::string> Lines;
};

TEST(StrictReport, OneLinePerProblem) {
  const std::vector<ReportCase> cases = {
      {u"PciRoot(0x0)/Pci(0x1F,0x2)", false, {}},
      {u"Pci(zz,0x100)",
       false,
       {"Pci argument 1 \"zz\" at character 5: not a number; reads as 0x0",
        "Pci argument 2 \"0x100\" at character 8: does not fit 8 bits; keeps the low 8 bits: "
        "0x00"}},
      {u"Ata(primary,Master,0)",
       false,
       {"Ata argument 1 \"primary\" at character 5: none of the keywords Primary, Secondary and "
        "not a number"}},
      {u"UartFlowCtrl(2)",
       true,
       {"UartFlowCtrl argument 1 \"2\" at character 14: none of the keywords XonXoff, Hardware, "
        "None"}},
      {u"SATA(0,0,0)",
       false,
       {"node \"SATA\" at character 1: unknown node name (names are matched exactly, case "
        "included); closest known names: Sata, Ata, SAS"}},
      {u"Sata(0,0,0,1)",
       false,
       {"Sata argument 4 \"1\" at character 12: the node takes 3 arguments; this one and any "
        "after it are ignored"}},
      {u"Pci(0,0)/", false, {"at character 10: empty node"}},
      {u"Pci(0,0)/Pci(1,1)", true, {"Pci at character 9: text after the node's \")\""}},
      {u"Offset(0,0x10000000000000000)",
       false,
       {"Offset argument 2 \"0x10000000000000000\" at character 10: does not fit 64 bits; reads as "
        "0xFFFFFFFFFFFFFFFF"}},
  };
  for (const ReportCase& c : cases) {
    EXPECT_EQ(qev::StrictProblemLines(c.Text, c.SingleNode), c.Lines)
        << std::string(c.Text.begin(), c.Text.end());
  }
}

// A file path wrapped in File(...), a file path written with "/" and one
// ending in "\": a hint and two warnings.
TEST(StrictReport, FilePathHintsAndWarnings) {
  // A slash warning points at the "/" itself: HD(1,MBR,0x1,0x800,0x1000) fills characters 1 to 26
  // and /EFI 27 to 30, so the one before debian is character 31. EFI gets no warning because it
  // follows an HD node and not a file path.
  const std::vector<ReportCase> cases = {
      {u"File(\\EFI\\BOOT\\BOOTX64.EFI)",
       false,
       {"node \"File\" at character 1: unknown node name (names are matched exactly, case "
        "included); a file path is written as it stands, such as \\EFI\\BOOT\\BOOTX64.EFI, "
        "without File(...)"}},
      {u"HD(1,MBR,0x1,0x800,0x1000)/EFI/debian/shimx64.efi",
       false,
       {"node \"debian\" at character 31: \"/\" separates nodes, so the file path is "
        "split here into another file-path node; a file path is written with \"\\\"",
        "node \"shimx64.efi\" at character 38: \"/\" separates nodes, so the file path "
        "is split here into another file-path node; a file path is written with \"\\\""}},
      {u"\\EFI\\",
       false,
       {"node \"\\EFI\\\" at character 5: the file path ends with \"\\\", which "
        "names a directory"}},
      {u"\\EFI\\",
       true,
       {"node \"\\EFI\\\" at character 5: the file path ends with \"\\\", which "
        "names a directory"}},
      // A "," starts another instance, whose file path follows no file path.
      {u"\\A,\\B", false, {}},
  };
  for (const ReportCase& c : cases) {
    EXPECT_EQ(qev::StrictProblemLines(c.Text, c.SingleNode), c.Lines)
        << std::string(c.Text.begin(), c.Text.end());
  }
}

// After the limit one line counts the rest; the places of the lines are
// counted once over the text, however many problems it has.
TEST(StrictReport, LongTextsAreDescribedUpToTheLimitInOnePass) {
  // 150 nodes make 1,499 characters, the tightest case: counting from the start again for each of
  // the 100 lines shown would step about 50,000 characters and break the bound on stepped.
  for (size_t nodes : {150u, 2000u, 20000u}) {
    std::u16string text;
    for (size_t i = 0; i < nodes; ++i) {
      text += i == 0 ? u"Pci(zz,0)" : u"/Pci(zz,0)";
    }
    size_t stepped = 0;
    const std::vector<std::string> lines = qev::StrictProblemLines(text, false, &stepped);
    ASSERT_EQ(lines.size(), StrictProblemLimit + 1);
    // Node i starts at 0-based offset 10 * i and its zz 4 further on, so the hundredth line points
    // at 99 * 10 + 4 + 1 = 995.
    EXPECT_EQ(lines[99], "Pci argument 1 \"zz\" at character 995: not a number; reads as 0x0");
    EXPECT_EQ(lines.back(),
              "and " + std::to_string(nodes - StrictProblemLimit) + " more problems not shown");
    EXPECT_LE(stepped, text.size()) << nodes;
  }
}

} // namespace
