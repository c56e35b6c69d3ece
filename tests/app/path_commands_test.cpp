// The shell's path module: standard folders by name and number, the lexical
// helpers by POSIX rules, and the answers to bad arguments.
#include "platform/gtk/path_commands.h"

#include <gtest/gtest.h>

namespace korvane::platform {
namespace {

// Some folders are left unset on purpose: the tests for missing folders rely on there being no
// runtime folder and no user folder but Download. Filling in more here would turn their expected
// errors into paths.
StandardFolders sample_folders() {
  StandardFolders folders;
  folders.home = "/home/ada";
  folders.cache = "/home/ada/.cache";
  folders.config = "/home/ada/.config";
  folders.data = "/home/ada/.local/share";
  folders.temp = "/tmp";
  folders.app_data = "/home/ada/.local/share/korvane";
  folders.executable_dir = "/opt/korvane/bin";
  // The key is the singular name, while the path is whatever the user's system calls the folder;
  // number 7 has to arrive at this entry.
  folders.user_folders["Download"] = "/home/ada/Downloads";
  return folders;
}

TEST(PathCommands, BaseFoldersByNameAndNumber) {
  // The directory is JSON because a caller may send either a number or a name, and both go through
  // the same function.
  struct Case {
    nlohmann::json directory;
    std::string expected;
  };
  // The numbers are spelled out, so renumbering the folders fails here. Several results are a
  // sample folder with a part added: AppConfig is the config folder plus "korvane", 16 the cache
  // folder plus "korvane", AppLog the app data folder plus "logs", and Font the data folder plus
  // "fonts".
  const Case cases[] = {
      {21, "/home/ada"},
      {"Home", "/home/ada"},
      {2, "/home/ada/.cache"},
      {"AppConfig", "/home/ada/.config/korvane"},
      {14, "/home/ada/.local/share/korvane"},
      {"AppLocalData", "/home/ada/.local/share/korvane"},
      {16, "/home/ada/.cache/korvane"},
      {"AppLog", "/home/ada/.local/share/korvane/logs"},
      {7, "/home/ada/Downloads"},
      {12, "/tmp"},
      {11, "/opt/korvane/bin"},
      {"Font", "/home/ada/.local/share/fonts"},
  };
  auto folders = sample_folders();
  for (const auto& c : cases) {
    auto folder = resolve_base_directory(c.directory, folders);
    ASSERT_TRUE(folder) << c.directory << ": " << folder.error();
    EXPECT_EQ(folder->string(), c.expected) << c.directory;
  }
}

TEST(PathCommands, UnknownAndMissingFoldersAreErrorsNotGuesses) {
  auto folders = sample_folders();
  // A number without a folder is refused, not moved to a near one. Names are matched with their
  // case, so "home" is unknown although "Home" exists, and the message shows a string without its
  // JSON quotes.
  EXPECT_EQ(resolve_base_directory(0, folders).error(), "Unknown base directory: 0");
  EXPECT_EQ(resolve_base_directory(24, folders).error(), "Unknown base directory: 24");
  EXPECT_EQ(resolve_base_directory("home", folders).error(), "Unknown base directory: home");
  EXPECT_EQ(resolve_base_directory(nullptr, folders).error(), "Unknown base directory: null");
  // No session runtime folder, no Pictures folder configured.
  EXPECT_EQ(resolve_base_directory("Runtime", folders).error(), "The Runtime folder is not known on this system");
  // A known number whose folder is not configured gets a different error from an unknown number,
  // and the message gives the folder's name, not the 8 that was asked for.
  EXPECT_EQ(resolve_base_directory(8, folders).error(), "The Picture folder is not known on this system");
  // Even the home folder is optional; without it the answer is an error, not an empty path.
  folders.home.reset();
  EXPECT_EQ(resolve_base_directory("Home", folders).error(), "The Home folder is not known on this system");
}

TEST(PathCommands, LexicalHelpers) {
  struct Case {
    std::string path, normalized, dirname, basename, extname;
  };
  // Only normalize_path resolves dots: "/a//b/./c/../d.tar.gz" drops ".", lets ".." remove "c" and
  // gives "/a/b/d.tar.gz", while path_dirname just cuts the text before the last part and keeps
  // "/a//b/./c/..". A ".." above the root vanishes, but leading ones in a relative path stay. A
  // trailing slash survives normalizing yet is ignored for the base name.
  const Case cases[] = {
      {"", ".", ".", "", ""},
      {"/", "/", "/", "", ""},
      {"a", "a", ".", "a", ""},
      {"/a/b/c.txt", "/a/b/c.txt", "/a/b", "c.txt", ".txt"},
      {"/a//b/./c/../d.tar.gz", "/a/b/d.tar.gz", "/a//b/./c/..", "d.tar.gz", ".gz"},
      {"a/b/", "a/b/", "a", "b", ""},
      {"../../x", "../../x", "../..", "x", ""},
      {"/../x", "/x", "/..", "x", ""},
      {"a/..", ".", "a", "..", ""},
      {".bashrc", ".bashrc", ".", ".bashrc", ""},
      {"/x/file.", "/x/file.", "/x", "file.", "."},
      {"/a//b", "/a/b", "/a", "b", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(normalize_path(c.path), c.normalized) << c.path;
    EXPECT_EQ(path_dirname(c.path), c.dirname) << c.path;
    EXPECT_EQ(path_basename(c.path), c.basename) << c.path;
    EXPECT_EQ(path_extname(c.path), c.extname) << c.path;
  }
  EXPECT_EQ(path_basename("/a/b.txt", ".txt"), "b");
  // The suffix is not removed when it is the whole name, since that would leave an empty one.
  EXPECT_EQ(path_basename("/a/.txt", ".txt"), ".txt");
}

TEST(PathCommands, JoinNeverLetsAnAbsolutePartReplaceTheFolder) {
  EXPECT_EQ(join_paths({"/home/ada", "/etc/passwd"}), "/home/ada/etc/passwd");
  // The empty part is skipped and the rest is normalized: "a/b/../c" becomes "a/c".
  EXPECT_EQ(join_paths({"a", "", "b/../c"}), "a/c");
  EXPECT_EQ(join_paths({}), ".");
  // Resolution does start again at an absolute part, as its callers expect.
  EXPECT_EQ(resolve_paths({"/home/ada", "/etc", "x/"}, "/work"), "/etc/x");
  // With no absolute part the base folder comes first: "/work/p/x/../y" becomes "/work/p/y".
  EXPECT_EQ(resolve_paths({"x", "../y"}, "/work/p"), "/work/p/y");
  EXPECT_EQ(resolve_paths({}, "/work"), "/work");
}

TEST(PathCommands, CommandsReadTheirArguments) {
  auto folders = sample_folders();
  // Fixes the folders and the working folder, so the cases differ only in command and arguments.
  // The "/work" shows up in the answer to `resolve` with a relative part.
  auto run = [&](std::string_view command, const nlohmann::json& args) {
    return run_path_command(command, args, folders, "/work");
  };
  // The JSON library reads a braced list of pairs that each begin with a string as an object,
  // while a plain list such as {"/a", "b"} below becomes an array.
  EXPECT_EQ(*run("resolve_directory", {{"directory", 21}, {"path", "notes/today.md"}}), "/home/ada/notes/today.md");
  // Without a `path` the answer is the base folder itself.
  EXPECT_EQ(*run("resolve_directory", {{"directory", "Temp"}}), "/tmp");
  EXPECT_EQ(*run("join", {{"paths", {"/a", "b"}}}), "/a/b");
  EXPECT_EQ(*run("resolve", {{"paths", {"b"}}}), "/work/b");
  EXPECT_EQ(*run("basename", {{"path", "/a/b.md"}, {"ext", ".md"}}), "b");
  EXPECT_EQ(*run("is_absolute", {{"path", "/a"}}), true);
  EXPECT_EQ(*run("is_absolute", {{"path", "a"}}), false);

  EXPECT_EQ(run("dirname", nlohmann::json::object()).error(),
            "invalid args `path` for command `dirname`: command dirname missing required key path");
  EXPECT_EQ(run("normalize", {{"path", 3}}).error(),
            "invalid args `path` for command `normalize`: invalid type: expected a string");
  // One element of the wrong type refuses the whole list; the good "a" is not joined alone.
  EXPECT_EQ(run("join", {{"paths", {"a", 1}}}).error(),
            "invalid args `paths` for command `join`: invalid type: expected a list of strings");
  // The folder lookup's own error comes through unchanged, without the "invalid args" wording.
  EXPECT_EQ(run("resolve_directory", {{"directory", 99}}).error(), "Unknown base directory: 99");
  EXPECT_EQ(run("delete", nlohmann::json::object()).error(), "Command plugin:path|delete not found");
}

}  // namespace
}  // namespace korvane::platform
