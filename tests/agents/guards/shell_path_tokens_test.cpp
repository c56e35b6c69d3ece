// The review guard's shell tokenizer.
#include "agents/guards/shell_path_tokens.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace korvane::guards {
namespace {

TEST(ShellPathTokens, FindsThePathLikeWords) {
  struct Case {
    std::string command;
    std::vector<std::string_view> words;
  };
  const Case cases[] = {
      {"git log --stat", {}},
      {"cat README.md", {}},
      {"grep -r foo .", {}},
      {"cd /proj && cat src/a.txt", {"/proj"}},
      {"git -C ../.. log", {"../.."}},
      {"cat src/../../x", {"src/../../x"}},
      {"cat ..foo a/..b", {}},              // ".." only as a whole segment
      {"cat \"/a b\" '/c'", {"/a", "/c"}},  // quotes split at the space, then stripped
      {"cat \"'/x'\"", {"/x"}},
      {"tool --file=/proj/x.txt", {"/proj/x.txt"}},  // split at "="
      {"tool --file /proj/x.txt", {"/proj/x.txt"}},
      {"a;/b|/c&/d(/e)/f</g>/h`/i`", {"/b", "/c", "/d", "/e", "/f", "/g", "/h", "/i"}},
      {"curl http://host/../x", {}},  // URLs are never paths
      {"ls -la/..", {}},              // an option, even with ".."
      {"type C:\\proj\\a.txt c:/x D:y", {"C:\\proj\\a.txt", "c:/x"}},
      {"cat ..\\..\\x \\\\server\\share\\x", {"..\\..\\x"}},
      {"cat\t/a\n/b\r/c\v/d\f/e", {"/a", "/b", "/c", "/d", "/e"}},
      {"cat\u00A0/a\u2003/b\u3000/c", {"/a", "/b", "/c"}},  // Unicode white space separates
      {"cat /caf\u00E9/\u2014", {"/caf\u00E9/\u2014"}},
      {"cat \"\" '' \"\"\"", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(shell_path_tokens(c.command), c.words) << c.command;
}

TEST(ShellExpansion, FindsHomeFoldersVariablesAndSubstitutions) {
  struct Case {
    std::string command;
    std::optional<std::string_view> found;
  };
  const Case cases[] = {
      {"cat ~/.ssh/id_rsa", "~/.ssh/id_rsa"},
      {"cat ~root/.profile", "~root/.profile"},
      {"cd ~ && ls", "~"},
      {"cat '~/x' \"~/y\"", "~/x"},  // quotes stripped, as the path words are
      {"tool --key=~/k", "~/k"},     // split at "="
      {"(cd ~/src)", "~/src"},
      {"ls src;~/bin/tool", "~/bin/tool"},
      {"cat $HOME/.netrc", "$HOME/.netrc"},
      {"cat \"${HOME}\"/.netrc", "${HOME}\"/.netrc"},
      {"grep -r 'token$' src", "$'"},  // a quoted "$" counts too
      {"cat $(echo L2V0Yy9wYXNzd2Q= | base64 -d)", "$(echo"},
      {"cat `printf /etc/passwd`", "`printf"},
      {"cat src/a.txt ~/b $c", "~/b"},  // the first one found
      {"cat $c ~/b", "$c"},
      {"git log HEAD~3..HEAD", std::nullopt},  // "~" inside a word is a revision
      {"git diff main~1 -- src", std::nullopt},
      {"cat src/a~b.txt /x", std::nullopt},
      {"echo 'plain text' | wc -l", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(shell_expansion(c.command), c.found) << c.command;
}

}  // namespace
}  // namespace korvane::guards
