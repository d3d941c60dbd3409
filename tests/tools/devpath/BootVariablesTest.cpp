#include "tools/devpath/boot/BootVariables.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace devpath_boot {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A fresh directory under the test's temporary directory, removed at the end.
class TemporaryDirectory {
public:
  TemporaryDirectory() {
    const char* base = std::getenv("TMPDIR");
    path_ = std::string(base != nullptr ? base : "/tmp") + "/boot-variables-XXXXXX";
    if (mkdtemp(path_.data()) == nullptr) {
      ADD_FAILURE() << "cannot create a temporary directory";
    }
  }
  ~TemporaryDirectory() {
    for (const std::string& name : Files()) {
      unlink((path_ + "/" + name).c_str());
    }
    rmdir(path_.c_str());
  }
  const std::string& Path() const { return path_; }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    if (DIR* dir = opendir(path_.c_str())) {
      while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
          names.push_back(name);
        }
      }
      closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  Bytes FileBytes(const std::string& name) const {
    std::ifstream file(path_ + "/" + name, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  }

private:
  std::string path_;
};

const std::string Suffix = std::string("-") + GlobalVariableGuidName;

TEST(BootVariablesTest, LoadOptionFileNamesAreRecognised) {
  const struct {
    std::string path;
    bool loadOption;
  } cases[] = {
      {"Boot0001" + Suffix, true},
      {"/vars/Driver00AF" + Suffix, true},
      {"SysPrep0000-8BE4DF61-93CA-11D2-AA0D-00E098032B8C", true},
      {"Boot00af" + Suffix, false},
      {"Boot001" + Suffix, false},
      {"BootOrder" + Suffix, false},
      {"Boot0001-8be4df61-93ca-11d2-aa0d-00e098032b8d", false},
      {"Boot0001", false},
      {"/Boot0001" + Suffix + "/x", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsLoadOptionVariableFileName(c.path), c.loadOption) << c.path;
  }
}

TEST(BootVariablesTest, NumbersAndNumberLists) {
  std::uint16_t number = 0;
  EXPECT_TRUE(ParseOptionNumber("00aF", &number));
  EXPECT_EQ(number, 0xAF);
  EXPECT_EQ(OptionNumberText(number), "00AF");
  EXPECT_TRUE(ParseOptionNumber("3", &number));
  EXPECT_EQ(OptionNumberText(number), "0003");
  for (const char* bad : {"", "12345", "00g0", "-1", "0x1"}) {
    EXPECT_FALSE(ParseOptionNumber(bad, &number)) << bad;
  }
  std::vector<std::uint16_t> list;
  EXPECT_TRUE(DecodeNumberList({0x01, 0x00, 0x00, 0x10}, &list));
  EXPECT_EQ(list, (std::vector<std::uint16_t>{0x0001, 0x1000}));
  EXPECT_EQ(EncodeNumberList(list), (Bytes{0x01, 0x00, 0x00, 0x10}));
  EXPECT_FALSE(DecodeNumberList({0x01, 0x00, 0x02}, &list));
}

TEST(BootVariablesTest, WritesReadsAndRemovesWholeFiles) {
  TemporaryDirectory temporary;
  VariableDirectory directory;
  std::string error;
  ASSERT_TRUE(directory.Open(temporary.Path(), &error)) << error;
  EXPECT_FALSE(directory.IsEfivarfs());

  EXPECT_FALSE(directory.Read("BootOrder", &error).has_value());
  EXPECT_EQ(error, "");
  Variable order{0x27, {0x01, 0x00, 0x00, 0x00}};
  ASSERT_TRUE(directory.Write("BootOrder", order, &error)) << error;
  order.Data = {0x03, 0x00};
  ASSERT_TRUE(directory.Write("BootOrder", order, &error)) << error;
  // One file, no temporary left beside it; attribute word then data.
  EXPECT_EQ(temporary.Files(), std::vector<std::string>{"BootOrder" + Suffix});
  EXPECT_EQ(temporary.FileBytes("BootOrder" + Suffix), (Bytes{0x27, 0, 0, 0, 0x03, 0x00}));
  const std::optional<Variable> read = directory.Read("BootOrder", &error);
  ASSERT_TRUE(read.has_value()) << error;
  EXPECT_EQ(read->Attributes, 0x27u);
  EXPECT_EQ(read->Data, order.Data);
  EXPECT_EQ(directory.Names(&error), std::vector<std::string>{"BootOrder"});

  ASSERT_TRUE(directory.Remove("BootOrder", &error)) << error;
  EXPECT_TRUE(temporary.Files().empty());
  EXPECT_TRUE(directory.Remove("BootOrder", &error)) << "absent already";
}

TEST(BootVariablesTest, ShortAndUnreadableVariablesAreErrors) {
  TemporaryDirectory temporary;
  std::ofstream(temporary.Path() + "/BootNext" + Suffix, std::ios::binary) << "abc";
  mkdir((temporary.Path() + "/Boot0001" + Suffix).c_str(), 0755);
  VariableDirectory directory;
  std::string error;
  ASSERT_TRUE(directory.Open(temporary.Path(), &error)) << error;
  EXPECT_FALSE(directory.Read("BootNext", &error).has_value());
  EXPECT_EQ(error, "file of 3 bytes, shorter than the 4-byte attribute word");
  EXPECT_FALSE(directory.Read("Boot0001", &error).has_value());
  EXPECT_NE(error.find("is a directory"), std::string::npos) << error;
  rmdir((temporary.Path() + "/Boot0001" + Suffix).c_str());
}

TEST(BootVariablesTest, OpenRefusesWhatIsNoDirectory) {
  TemporaryDirectory temporary;
  const std::string file = temporary.Path() + "/plain";
  std::ofstream(file) << "x";
  VariableDirectory directory;
  std::string error;
  EXPECT_FALSE(directory.Open(temporary.Path() + "/absent", &error));
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
  EXPECT_FALSE(directory.Open(file, &error));
  EXPECT_NE(error.find("is not a directory"), std::string::npos) << error;
}

TEST(BootVariablesTest, InjectedFailureChangesNothing) {
  TemporaryDirectory temporary;
  VariableDirectory directory;
  std::string error;
  ASSERT_TRUE(directory.Open(temporary.Path(), &error)) << error;
  directory.FailChange(2);
  ASSERT_TRUE(directory.Write("Boot0001", Variable{7, {1, 2}}, &error)) << error;
  EXPECT_FALSE(directory.Write("Boot0001", Variable{7, {3, 4}}, &error));
  EXPECT_EQ(error, "injected failure of change 2");
  EXPECT_EQ(temporary.FileBytes("Boot0001" + Suffix), (Bytes{7, 0, 0, 0, 1, 2}));
  EXPECT_TRUE(directory.Remove("Boot0001", &error)) << "only the second change fails";
  EXPECT_TRUE(temporary.Files().empty());
}

} // namespace
} // namespace devpath_boot
