// The signed self-update end to end through the updater plug-in: a release
// served on 127.0.0.1, signed in the test, checked, downloaded, verified and
// installed over a program in a temporary folder; and every refusal.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "release_fixture.h"

namespace korvane::updater::testing {
namespace {

using json = nlohmann::json;

// Keeps the progress messages in the order they arrive. The sink holds a pointer to this object,
// so the object must outlive the plug-in call the sink is handed to and must not be moved
// meanwhile.
struct Recorded {
  std::vector<json> events;
  ChannelSink sink() {
    return [this](const json& message) { events.push_back(message); };
  }
};

class SignedUpdate : public ReleaseFixture {};

// A check whose offer is then downloaded and installed in one step.
Result<json> check_and_install(UpdaterPlugin& plugin) {
  // The rid in the answer is known only to the plug-in that gave it, so the check and the install
  // must go through the same instance.
  auto offer = plugin.run("check", json::object(), {});
  if (!offer) return fail("the check failed: " + offer.error());
  // A null answer is a successful check that found nothing newer. Callers here expect a release,
  // so it becomes a failure with its own text.
  if (offer->is_null()) return fail("the check offered nothing");
  return plugin.run("download_and_install", {{"rid", (*offer)["rid"]}}, {});
}

TEST_F(SignedUpdate, InstallsAVerifiedReleaseInBothSignatureForms) {
  // Both rounds share one temporary folder, and the first replaces the program in it, so each
  // round puts the old program back before it starts.
  for (bool prehashed : {true, false}) {
    SCOPED_TRACE(prehashed ? "prehashed ED" : "plain Ed");
    put_old_program();
    SignatureParts parts;
    parts.prehashed = prehashed;
    publish_signed("1.4.0", parts);
    UpdaterPlugin plugin(settings());

    auto offer = plugin.run("check", json::object(), {});
    ASSERT_TRUE(offer) << offer.error();
    EXPECT_EQ((*offer)["currentVersion"], "1.3.0");
    EXPECT_EQ((*offer)["version"], "1.4.0");
    EXPECT_EQ((*offer)["body"], "What changed in 1.4.0");
    EXPECT_EQ((*offer)["date"], "2026-12-01T10:00:00Z");
    EXPECT_EQ((*offer)["rawJson"]["version"], "1.4.0");
    ASSERT_TRUE((*offer)["rid"].is_number_integer());

    Recorded progress;
    // The sink given as the last argument receives the messages of the channel named in onEvent.
    // The other calls in these tests pass an empty sink, so progress is checked only here.
    auto done =
        plugin.run("download_and_install", {{"rid", (*offer)["rid"]}, {"onEvent", "__CHANNEL__:3"}}, progress.sink());
    ASSERT_TRUE(done) << done.error();
    EXPECT_TRUE(done->is_null());
    EXPECT_EQ(installed(), kNewProgram);
    EXPECT_EQ(installed_library(), kNewLibrary) << "the launcher's library is replaced with it";
    for (const auto& file : {executable_, library_})
      EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all, std::filesystem::perms(0755))
          << file;
    // The folder's contents are compared as a whole, so a temporary file left behind by the
    // install would fail here just as a missing program file would.
    EXPECT_EQ(program_folder(), kProgramFiles);

    // Started, at least one Progress and Finished make three. This has to stop the test when it
    // fails, because front() and back() below need a list that is not empty.
    ASSERT_GE(progress.events.size(), 3u);
    EXPECT_EQ(progress.events.front(),
              (json{{"event", "Started"}, {"data", {{"contentLength", new_release().size()}}}}));
    EXPECT_EQ(progress.events.back(), (json{{"event", "Finished"}}));
    std::size_t received = 0;
    // Skips the first and last events, so with exactly three events only index 1 is visited. A
    // chunkLength is the size of one piece and not a running total: pieces of 1000 and 500 bytes
    // would have to add up to an archive of 1500.
    for (std::size_t i = 1; i + 1 < progress.events.size(); ++i) {
      ASSERT_EQ(progress.events[i]["event"], "Progress");
      received += progress.events[i]["data"]["chunkLength"].get<std::size_t>();
    }
    EXPECT_EQ(received, new_release().size());
  }
}

TEST_F(SignedUpdate, DownloadsThenInstallsInTwoStepsAndForgetsClosedResources) {
  publish_signed("1.4.0");
  UpdaterPlugin plugin(settings());
  auto offer = plugin.run("check", json::object(), {});
  ASSERT_TRUE(offer) << offer.error();
  const json rid = (*offer)["rid"];

  auto bytes = plugin.run("download", {{"rid", rid}}, {});
  ASSERT_TRUE(bytes) << bytes.error();
  SCOPED_TRACE("a download alone installs nothing");
  expect_old_program_untouched();

  // The install step takes two ids: the offer's, and the one the download answered with for its
  // verified bytes.
  auto done = plugin.run("install", {{"updateRid", rid}, {"bytesRid", *bytes}}, {});
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(installed(), kNewProgram);
  EXPECT_EQ(installed_library(), kNewLibrary);

  // A successful install uses up the downloaded bytes, so the same pair of ids is refused the
  // second time. The message is about the download and not the update, which is still known at
  // this point.
  auto again = plugin.run("install", {{"updateRid", rid}, {"bytesRid", *bytes}}, {});
  ASSERT_FALSE(again);
  EXPECT_NE(again.error().find("No downloaded update"), std::string::npos) << again.error();

  // Closing answers true because the offer outlived the install. After that its rid leads nowhere,
  // and a new install has to begin with another check.
  EXPECT_TRUE(plugin.close_resource(rid.get<long long>()));
  auto closed = plugin.run("download_and_install", {{"rid", rid}}, {});
  ASSERT_FALSE(closed);
  EXPECT_NE(closed.error().find("No update is known"), std::string::npos) << closed.error();
}

TEST_F(SignedUpdate, RefusesWhatDoesNotVerifyAndReplacesNothing) {
  const SigningKey stranger = make_signing_key();
  // This key pair borrows the real signer's key id, so comparing ids cannot tell the two apart and
  // only the signature check itself can refuse it.
  SigningKey same_id_other_key = make_signing_key();
  same_id_other_key.key_id = key_.key_id;
  const std::array<std::uint8_t, 8> other_id = stranger.key_id;

  struct Case {
    const char* name;
    std::string served;
    std::string signature;
    const char* refusal;
  };
  SignatureParts claims_other_id;
  // The parts hold a bare pointer to the id, so other_id has to stay alive until signature_file
  // has run for the table below.
  claims_other_id.claimed_key_id = &other_id;
  const std::string& release = new_release();
  std::string tampered_comment = signature_file(key_, release);
  // Both texts are 12 characters long, so the line keeps its length and shape. The signature over
  // the archive still holds, and the refusal has to come from the second signature, which covers
  // the trusted comment.
  tampered_comment.replace(tampered_comment.find("file:korvane"), 12, "file:trusted");
  // One bit changed in the library's bytes inside the archive.
  std::string tampered_release = release;
  // The contents stand uncompressed in the archive, so the marker can be found by a plain search.
  // Flipping the lowest bit 100 bytes further on keeps the size and the tar headers as they were,
  // which leaves only the signature to notice.
  tampered_release[release.find("ELF new library") + 100] ^= 0x01;

  // The refusal text shows which check fired. A false id and a stranger's signature both stop at
  // the id comparison, while a matching id with the wrong key gets as far as the signature. In the
  // plain form {false} sets only prehashed; the comment and the key id keep their defaults.
  const std::vector<Case> cases = {
      {"tampered archive", tampered_release, signature_file(key_, release), "does not match the downloaded file"},
      {"plain form, tampered archive", tampered_release, signature_file(key_, release, {false}),
       "does not match the downloaded file"},
      {"wrong key id", release, signature_file(key_, release, claims_other_id), "signed with another key"},
      {"another signer", release, signature_file(stranger, release), "signed with another key"},
      {"another key under our key id", release, signature_file(same_id_other_key, release),
       "does not match the downloaded file"},
      {"tampered trusted comment", release, tampered_comment, "trusted comment does not match"},
      {"not a signature", release, "untrusted comment: nothing\n", "not a minisign signature"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    publish("1.4.0", c.served, c.signature);
    UpdaterPlugin plugin(settings());
    // The check succeeds in each of these cases, even when the signature text cannot be parsed:
    // signatures are judged only once the file has been downloaded.
    auto offer = plugin.run("check", json::object(), {});
    ASSERT_TRUE(offer) << offer.error();
    auto done = plugin.run("download_and_install", {{"rid", (*offer)["rid"]}}, {});
    ASSERT_FALSE(done);
    EXPECT_NE(done.error().find(c.refusal), std::string::npos) << done.error();
    expect_old_program_untouched();

    // The two-step route has to refuse as well. With no id for the bytes there is nothing a later
    // install call could name.
    auto bytes = plugin.run("download", {{"rid", (*offer)["rid"]}}, {});
    EXPECT_FALSE(bytes) << "a download that does not verify is never kept for install";
  }
}

// Releases signed with our key whose archive is not the program's two files:
// each is refused before anything is written.
TEST_F(SignedUpdate, RefusesASignedArchiveThatIsNotTheWholeProgram) {
  const std::string whole = new_release();
  struct Case {
    const char* name;
    std::string served;
    const char* refusal;
  };
  // An entry's third value makes it a link, with the second as its target. "./korvane" counts as
  // the same name as "korvane", hence "appears twice". The last case cuts 1000 bytes into the
  // library's contents, so its header is whole but promises more bytes than follow.
  const std::vector<Case> cases = {
      {"the launcher alone, as a single file", kNewProgram, "a damaged or unknown header"},
      {"the launcher alone, archived", tar_archive({{"korvane", kNewProgram}}), "libkorvane_app.so is missing"},
      {"the library alone", tar_archive({{"libkorvane_app.so", kNewLibrary}}), "korvane is missing"},
      {"a third file", tar_archive({{"korvane", kNewProgram}, {"libkorvane_app.so", kNewLibrary}, {"README", "hi"}}),
       "an unexpected file README"},
      {"a file in a folder", tar_archive({{"bin/korvane", kNewProgram}, {"libkorvane_app.so", kNewLibrary}}),
       "an unexpected file bin/korvane"},
      {"the launcher as a link", tar_archive({{"korvane", "/bin/sh", true}, {"libkorvane_app.so", kNewLibrary}}),
       "the entry korvane is not a regular file"},
      {"the launcher twice",
       tar_archive({{"korvane", kNewProgram}, {"libkorvane_app.so", kNewLibrary}, {"./korvane", "#!second\n"}}),
       "korvane appears twice"},
      {"cut short", whole.substr(0, whole.find("ELF new library") + 1000), "a file is cut short"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The signature is made over exactly the bytes served, so verification passes and the refusal
    // can only come from reading the archive.
    publish("1.4.0", c.served, signature_file(key_, c.served));
    UpdaterPlugin plugin(settings());
    auto done = check_and_install(plugin);
    ASSERT_FALSE(done);
    // The whole message is compared, so a case refused for some other reason than its own fails
    // the test.
    EXPECT_EQ(done.error(), std::string("The update is not a korvane release archive: ") + c.refusal);
    expect_old_program_untouched();
  }
}

TEST_F(SignedUpdate, PutsTheLibraryBesideALauncherThatHadNone) {
  // With no old library to replace, the install has to create the file, and the folder must still
  // end up with the full set.
  std::filesystem::remove(library_);
  publish_signed("1.4.0");
  UpdaterPlugin plugin(settings());
  auto done = check_and_install(plugin);
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(installed(), kNewProgram);
  EXPECT_EQ(installed_library(), kNewLibrary);
  EXPECT_EQ(program_folder(), kProgramFiles);
}

// Runs the install step as a user who may not write the program's folder.
Result<json> install_without_write_access(UpdaterPlugin& plugin, const json& args,
                                          const std::filesystem::path& program_folder,
                                          const std::filesystem::path& root) {
  // An ordinary user is stopped by mode 0555, which forbids adding or renaming entries in the
  // folder. The mode is set back straight after the call so that a later install and the clean-up
  // can write there again.
  if (::geteuid() != 0) {
    std::filesystem::permissions(program_folder, std::filesystem::perms(0555));
    auto result = plugin.run("install", args, {});
    std::filesystem::permissions(program_folder, std::filesystem::perms(0755));
    return result;
  }
  // Root writes anywhere: the install runs in a child process as "nobody".
  std::filesystem::permissions(root, std::filesystem::perms(0755));
  // After the fork the child has its own memory, so its error text can reach the test only through
  // this pipe.
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return fail("no pipe");
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    // The group goes first, because once the user id is dropped the process may no longer change
    // its group. Exit code 2 is kept for this failure, apart from 1 for a refused install.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    // The fork gave the child its own copy of the plug-in, downloaded bytes included. Whatever
    // this call changes in it stays in the child, and the parent can still install the same
    // download.
    auto result = plugin.run("install", args, {});
    const std::string text = result ? std::string() : result.error();
    (void)!::write(pipe_ends[1], text.data(), text.size());
    ::_exit(result ? 0 : 1);
  }
  ::close(pipe_ends[1]);
  std::string text;
  char chunk[512];
  // Reading ends when no write end is open any more, which is why the parent closed its own first;
  // otherwise this loop would wait for ever. Draining the pipe before waitpid also means the child
  // cannot hang on a full pipe.
  for (ssize_t n; (n = ::read(pipe_ends[0], chunk, sizeof chunk)) > 0;) text.append(chunk, static_cast<std::size_t>(n));
  ::close(pipe_ends[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child killed by a signal has no exit code and is reported here too, so a crash is not
  // mistaken for a refused install.
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 2) return fail("the child could not drop its rights");
  // Null is also what a successful install answers when it runs in this process, so callers need
  // not know which way was taken.
  if (WEXITSTATUS(status) == 0) return json(nullptr);
  return fail(text);
}

TEST_F(SignedUpdate, AFolderTheUserCannotWriteFailsWithAClearMessage) {
  publish_signed("1.4.0");
  UpdaterPlugin plugin(settings());
  auto offer = plugin.run("check", json::object(), {});
  ASSERT_TRUE(offer) << offer.error();
  auto bytes = plugin.run("download", {{"rid", (*offer)["rid"]}}, {});
  ASSERT_TRUE(bytes) << bytes.error();

  const json args = {{"updateRid", (*offer)["rid"]}, {"bytesRid", *bytes}};
  // The top folder is passed along for the root case: the child must be able to pass through it to
  // reach the program folder at all, or the failure would be a different one.
  auto done = install_without_write_access(plugin, args, executable_.parent_path(), folder_.path());
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "Cannot install the update: the folder " + executable_.parent_path().string() +
                              " is not writable by this user. Install the new version the way korvane was "
                              "installed, or move korvane to a folder you own.");
  expect_old_program_untouched();

  // Once the folder may be written, the same download installs.
  auto retried = plugin.run("install", args, {});
  // A failed install does not use up the download, unlike a successful one, so the ids in args are
  // still good.
  ASSERT_TRUE(retried) << retried.error();
  EXPECT_EQ(installed(), kNewProgram);
  EXPECT_EQ(installed_library(), kNewLibrary);
}

TEST_F(SignedUpdate, IsOffWithAnEmptyEndpointOrKeyAndAsksNoServer) {
  publish_signed("1.4.0");
  UpdaterSettings no_endpoint = settings();
  no_endpoint.endpoint.clear();
  UpdaterSettings no_key = settings();
  no_key.public_key.clear();
  for (const auto& off : {no_endpoint, no_key}) {
    UpdaterPlugin plugin(off);
    for (const char* command : {"check", "download", "install", "download_and_install"}) {
      // One set of arguments serves all four commands. The ids belong to nothing, which does not
      // matter because the missing configuration is reported before any id is looked up.
      auto answer = plugin.run(command, {{"rid", 1}, {"updateRid", 1}, {"bytesRid", 2}}, {});
      ASSERT_FALSE(answer) << command;
      EXPECT_EQ(answer.error(), "Updates are not configured in this build");
    }
  }
  EXPECT_TRUE(server_.requested().empty());
}

TEST_F(SignedUpdate, ABuildWithABrokenKeyOffersNothingAndAsksNoServer) {
  publish_signed("1.4.0");
  UpdaterSettings broken = settings();
  // The base64 and the comment line are well formed and only the key line is wrong. The empty
  // request list below shows that the key is read before the manifest is fetched.
  broken.public_key = base64_encode("untrusted comment: minisign public key\nnot a key\n");
  UpdaterPlugin plugin(broken);
  auto offer = plugin.run("check", json::object(), {});
  ASSERT_FALSE(offer);
  EXPECT_EQ(offer.error(), "The updater's public key is not a minisign public key");
  EXPECT_TRUE(server_.requested().empty());
}

TEST_F(SignedUpdate, OffersOnlyAVersionNewerThanTheRunningOne) {
  struct Case {
    const char* offered;
    bool newer;
  };
  // The running version is 1.3.0. A release candidate of 1.3.0 sorts before it, and a leading v is
  // ignored, so v1.3.0 is equal; neither is offered.
  for (const Case& c : {Case{"1.4.0", true}, Case{"1.3.1", true}, Case{"2.0.0", true}, Case{"1.3.0", false},
                        Case{"1.2.9", false}, Case{"1.3.0-rc.1", false}, Case{"v1.3.0", false}}) {
    SCOPED_TRACE(c.offered);
    publish_signed(c.offered);
    UpdaterPlugin plugin(settings());
    auto offer = plugin.run("check", json::object(), {});
    ASSERT_TRUE(offer) << offer.error();
    if (c.newer)
      EXPECT_EQ((*offer)["version"], c.offered);
    else
      EXPECT_TRUE(offer->is_null()) << offer->dump();
  }
}

TEST_F(SignedUpdate, AFileOutsideTheAddressRulesIsNeverDownloaded) {
  nlohmann::json manifest = {{"version", "1.4.0"},
                             {"platforms",
                              {{current_platform(),
                                {{"url", "http://releases.example.com/korvane"},
                                 {"signature", base64_encode(signature_file(key_, new_release()))}}}}}};
  // The four values are the status, the body, the redirect target and whether the server withholds
  // its answer.
  server_.serve("/latest.json", {200, manifest.dump(), {}, false});
  UpdaterPlugin plugin(settings());
  auto offer = plugin.run("check", json::object(), {});
  ASSERT_TRUE(offer) << offer.error();
  // The check passes the address on without judging it; the rule is applied when the download
  // begins, before any connection to that host.
  auto done = plugin.run("download_and_install", {{"rid", (*offer)["rid"]}}, {});
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "Update addresses must use https: http://releases.example.com/korvane");
  expect_old_program_untouched();
}

TEST_F(SignedUpdate, FollowsADownloadRedirectButNeverAManifestRedirect) {
  publish("1.4.0", new_release(), signature_file(key_, new_release()), "/moved/korvane");
  // The manifest names /releases/korvane, which now sends the client on.
  nlohmann::json manifest = {{"version", "1.4.0"},
                             {"platforms",
                              {{current_platform(),
                                {{"url", server_.url("/releases/korvane")},
                                 {"signature", base64_encode(signature_file(key_, new_release()))}}}}}};
  server_.serve("/latest.json", {200, manifest.dump(), {}, false});
  // The redirect names only a path, which is resolved against the address that sent it, so the
  // client stays on the loopback server.
  server_.serve("/releases/korvane", {302, "", "/moved/korvane", false});
  UpdaterPlugin plugin(settings());
  auto offer = plugin.run("check", json::object(), {});
  ASSERT_TRUE(offer) << offer.error();
  auto done = plugin.run("download_and_install", {{"rid", (*offer)["rid"]}}, {});
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(installed(), kNewProgram);

  // The target is on the same server and would be an allowed address, so it is the redirect itself
  // that is refused for a manifest.
  server_.serve("/latest.json", {301, "", server_.url("/elsewhere.json"), false});
  auto moved = plugin.run("check", json::object(), {});
  ASSERT_FALSE(moved);
  EXPECT_NE(moved.error().find("the server sent it elsewhere"), std::string::npos) << moved.error();
}

}  // namespace
}  // namespace korvane::updater::testing
