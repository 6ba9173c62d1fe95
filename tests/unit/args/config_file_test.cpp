/*
 * Tests how the text of a config file becomes numbered lines of words, and how the file itself is
 * found. config_lines is given its text directly, while read_config_file gets an in-memory World
 * that answers for the environment and the files. World also logs the paths it is asked to read,
 * which lets a test show that a lookup read nothing.
 */
#include "args/config_file.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

namespace vorn {
namespace {

TEST(ConfigLines, WordsAsAShellSplitsThem) {
  const auto lines = config_lines(
      "# defaults\n"
      "\n"
      "  --bytes-format=binary\n"
      "--exclude 'two words' # a comment\n"
      "--exclude=a#b\n"
      "--exclude \"q\\\"uote\\n\" back\\ slash\r\n");
  ASSERT_TRUE(lines) << lines.error();
  ASSERT_EQ(lines->size(), 4u);
  // Numbers count the lines of the text, comments and blanks included, so the first kept line is
  // 3.
  EXPECT_EQ((*lines)[0].number, 3u);
  EXPECT_EQ((*lines)[0].words, std::vector<std::string>{"--bytes-format=binary"});
  EXPECT_EQ((*lines)[1].words, (std::vector<std::string>{"--exclude", "two words"}));
  EXPECT_EQ((*lines)[2].words, std::vector<std::string>{"--exclude=a#b"});
  EXPECT_EQ((*lines)[3].number, 6u);
  // Inside double quotes \" loses its backslash but \n keeps it; outside quotes a backslash and a
  // space give a space within the word. The carriage return before the newline is dropped.
  EXPECT_EQ((*lines)[3].words, (std::vector<std::string>{"--exclude", "q\"uote\\n", "back slash"}));
  EXPECT_EQ(config_lines("-w 1\n--exclude 'open\n").error(), "2: unclosed '");
  EXPECT_EQ(config_lines("--exclude \"open").error(), "1: unclosed \"");
  EXPECT_EQ(config_lines("--exclude x\\").error(), "1: a backslash ends the line");
}

// The environment and the files of a test.
class World final : public Inputs {
 public:
  std::map<std::string, std::string> env;
  std::map<std::string, Expected<std::string, int>> files;
  std::vector<std::string> read;

  Expected<std::string, int> read_file(const std::string& path) override {
    // Logged before the lookup, so a path that fails with ENOENT counts as read too.
    read.push_back(path);
    auto it = files.find(path);
    return it == files.end() ? Expected<std::string, int>(unexpected(ENOENT)) : it->second;
  }
  Expected<Timestamp, int> modification_time(const std::string&) override {
    return unexpected(ENOENT);
  }
  std::optional<std::string> environment(const std::string& name) override {
    auto it = env.find(name);
    return it == env.end() ? std::nullopt : std::make_optional(it->second);
  }
  Timestamp now() override { return {}; }
  Expected<std::uint32_t, int> user_id(const std::string&) override { return unexpected(ENOENT); }
  Expected<std::uint32_t, int> group_id(const std::string&) override { return unexpected(ENOENT); }
};

TEST(ConfigFileLookup, VornConfigThenXdgThenHome) {
  World world;
  world.env = {{"HOME", "/h"}, {"XDG_CONFIG_HOME", "/x"}, {"VORN_CONFIG", "/v"}};
  world.files = {{"/v", std::string("-w 1\n")}, {"/x/vorn/config", std::string("-w 2\n")}};
  auto file = read_config_file(world);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->path, "/v");
  EXPECT_EQ(file->lines.front().words.back(), "1");
  world.env.erase("VORN_CONFIG");
  EXPECT_EQ(read_config_file(world)->path, "/x/vorn/config");
  // A relative XDG_CONFIG_HOME is passed over for HOME. World holds no file there, so the path is
  // reported with found false and not as an error.
  world.env["XDG_CONFIG_HOME"] = "relative";
  file = read_config_file(world);
  EXPECT_EQ(file->path, "/h/.config/vorn/config");
  EXPECT_FALSE(file->found);
  world.env.clear();
  EXPECT_EQ(read_config_file(world)->path, "");
  EXPECT_EQ(world.read.size(), 3u) << "no place named: nothing read";
}

TEST(ConfigFileLookup, AMissingDefaultIsNoneAndEveryOtherFailureIsAnError) {
  World world;
  world.env = {{"HOME", "/h"}};
  // EACCES means more than an absent file, so even the default path fails here, unlike with
  // ENOENT.
  world.files = {{"/h/.config/vorn/config", Expected<std::string, int>(unexpected(EACCES))}};
  EXPECT_EQ(read_config_file(world).error(),
            "cannot read the config file '/h/.config/vorn/config': Permission denied");
  world.env = {{"VORN_CONFIG", "/named"}};
  EXPECT_EQ(read_config_file(world).error(),
            "cannot read the config file '/named': No such file or directory");
  // "-" names a file, not standard input.
  world.env = {{"VORN_CONFIG", "-"}};
  // The lookup asks for "./-", so the bare "-" does not reach read_file, and errors show the
  // longer path.
  world.files = {{"./-", std::string("--top-down\n")}};
  EXPECT_TRUE(read_config_file(world)->found);
  world.files = {{"./-", std::string("--a 'b\n")}};
  EXPECT_EQ(read_config_file(world).error(), "./-:1: unclosed '");
}

}  // namespace
}  // namespace vorn
