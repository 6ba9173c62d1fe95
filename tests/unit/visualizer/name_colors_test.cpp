#include "visualizer/name_colors.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vorn {
namespace {

std::string shown(const NameColors& colors, std::string_view name, FileKind kind,
                  bool orphan = false) {
  std::string out;
  colors.append(out, name, name, kind, orphan);
  return out;
}

TEST(NameColors, KindsAndSuffixesAsLsReadsThem) {
  const std::string spec =
      "di=34:ln=36:or=31:ex=32:pi=33:so=35:bd=1:cd=2:fi=37:*.gz=31:*.tar.gz=41:*.GZ=7:*README=4";
  const auto colors = NameColors::from(&spec);
  EXPECT_EQ(shown(colors, "d", FileKind::Directory), "\x1b[34md\x1b[0m");
  EXPECT_EQ(shown(colors, "l", FileKind::Symlink), "\x1b[36ml\x1b[0m");
  EXPECT_EQ(shown(colors, "l", FileKind::Symlink, true), "\x1b[31ml\x1b[0m");
  EXPECT_EQ(shown(colors, "p", FileKind::Fifo), "\x1b[33mp\x1b[0m");
  EXPECT_EQ(shown(colors, "s", FileKind::Socket), "\x1b[35ms\x1b[0m");
  EXPECT_EQ(shown(colors, "b", FileKind::BlockDevice), "\x1b[1mb\x1b[0m");
  EXPECT_EQ(shown(colors, "c", FileKind::CharDevice), "\x1b[2mc\x1b[0m");
  // An executable keeps its own colour whatever its suffix.
  EXPECT_EQ(shown(colors, "x.gz", FileKind::Executable), "\x1b[32mx.gz\x1b[0m");
  // The last suffix given that matches wins; one of the same case comes before another case.
  EXPECT_EQ(shown(colors, "a.tar.gz", FileKind::Plain), "\x1b[41ma.tar.gz\x1b[0m");
  EXPECT_EQ(shown(colors, "a.gz", FileKind::Plain), "\x1b[31ma.gz\x1b[0m");
  EXPECT_EQ(shown(colors, "b.GZ", FileKind::Plain), "\x1b[7mb.GZ\x1b[0m");
  EXPECT_EQ(shown(colors, "c.Gz", FileKind::Plain), "\x1b[7mc.Gz\x1b[0m");
  EXPECT_EQ(shown(colors, "README", FileKind::Plain), "\x1b[4mREADME\x1b[0m");
  EXPECT_EQ(shown(colors, "plain", FileKind::Plain), "\x1b[37mplain\x1b[0m");
}

TEST(NameColors, IndicatorsEscapesAndWhatIsLeftUncoloured) {
  const std::string spec = "lc=\\e[:rc=m:ec=\\e[m:di=01^[:ln=target:ex=00:broken:=5:*.o=";
  const auto colors = NameColors::from(&spec);
  EXPECT_EQ(shown(colors, "d", FileKind::Directory),
            "\x1b[01\x1b"
            "m"
            "d\x1b[m");
  // ln=target would colour a link as its target, which the chart does not know.
  EXPECT_EQ(shown(colors, "l", FileKind::Symlink), "l");
  EXPECT_FALSE(colors.colours_orphans());
  // An executable whose colour is 00 is left as it is; no fi colours nothing.
  EXPECT_EQ(shown(colors, "x", FileKind::Executable), "x");
  EXPECT_EQ(shown(colors, "a.o", FileKind::Plain), "a.o");
  // What is shown may be cut; the colour follows the whole name.
  std::string out;
  NameColors::from(nullptr).append(out, "arch...", "archive.tar", FileKind::Plain, false);
  EXPECT_EQ(out, "\x1b[01;31march...\x1b[0m");
}

TEST(NameColors, UnsetOrEmptyGivesDebiansDefaults) {
  const std::string empty;
  for (const auto& colors : {NameColors::from(nullptr), NameColors::from(&empty)}) {
    EXPECT_EQ(shown(colors, "d", FileKind::Directory), "\x1b[01;34md\x1b[0m");
    EXPECT_EQ(shown(colors, "l", FileKind::Symlink, true), "\x1b[40;31;01ml\x1b[0m");
    EXPECT_EQ(shown(colors, "a.zst", FileKind::Plain), "\x1b[01;31ma.zst\x1b[0m");
    EXPECT_EQ(shown(colors, "notes", FileKind::Plain), "notes");
    EXPECT_TRUE(colors.colours_orphans());
  }
}

}  // namespace
}  // namespace vorn
